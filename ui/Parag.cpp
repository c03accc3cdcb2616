/*
 * Holds the window module's shared variables; the empty braces fill both blocks with zeros.
 */
#include "ui/Parag.h"

namespace Parag {

TForm1 *Form1 = nullptr;

bool PortOpened = false;
Block ParamBuffer{};
Block AnswerBuffer{};
std::uint8_t LastResult = 0;

bool FieldsCleared = false;

bool StopRequested = false;
bool TimerTick = false;
std::int32_t ElapsedSeconds = 0;

} // namespace Parag
