// State of the window module that lives as long as the program: the port flag,
// the shared parameter and answer blocks of the printer commands, their last
// result, and the status-byte test's stop flag, timer tick and seconds.
// Everything is zero or false at start; only the window's thread touches it.
#pragma once

#include "kestrane.h"

#include <array>
#include <cstdint>

class TForm1;

namespace Parag {

using Block = std::array<std::uint8_t, KESTRANE_BLOCK_SIZE>;

// The main window, set by its constructor and cleared by its destructor.
extern TForm1 *Form1;

extern bool PortOpened;
extern Block ParamBuffer;
extern Block AnswerBuffer;
extern std::uint8_t LastResult;

// Set when CzyscPola has put "0" into the fields, so that a running
// status-byte test shows its status and change count again.
extern bool FieldsCleared;

extern bool StopRequested;
extern bool TimerTick;
extern std::int32_t ElapsedSeconds;

// Shows the printer-link library's last error in the status bar of Form1:
// "Numer błędu: <n>" in panel 0, the error text in panel 1.
void ShowLinkError();

} // namespace Parag
