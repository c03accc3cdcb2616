// The real window on the real printer-link library against the printer
// emulator, a child process on its own pseudo-terminal: the fixture of every
// test whose window talks to a printer over a line, and the way the
// benchmark's window opens its port. The window's port 2 ("Com2", its start
// selection) is pointed at a device through KESTRANE_COM2.
#pragma once

#include "harness/emulator_process.h"
#include "harness/window_support.h"

#include "ui/TForm1.h"

#include <memory>
#include <string>
#include <vector>

namespace harness {

// Points port 2 at device and opens it through "&Inicjuj" with this speed
// typed into the speed box and the time-out the window shows; true when the
// port is open.
bool openPortOn(TForm1 &form, const std::string &device, int baud = 9600);

class LineWindow {
  public:
    ~LineWindow();

    // The emulator with these arguments, started again when one runs.
    EmulatorProcess &startEmulator(std::vector<std::string> args = {});
    // A fresh window, with its own session and status-byte test, shown; false when
    // it was not exposed.
    bool showWindow();
    // Both, then the port opened on the emulator's line with the start values
    // (Com2, 9600, time-out 1 s); false when any of it failed.
    bool start(std::vector<std::string> args = {});
    // Closes the port, destroys the window, ends the emulator.
    void stop();

    TForm1 *form() const { return form_.get(); }
    EmulatorProcess &emulator() const { return *emulator_; }

  private:
    std::unique_ptr<EmulatorProcess> emulator_;
    std::unique_ptr<TForm1> form_;
};

} // namespace harness
