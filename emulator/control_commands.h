// The commands that change the running emulator: one text line in, one line
// out, beginning with "ok" or "error:". Shared by the control socket and the
// emulator's terminal; a bad command changes nothing.
#pragma once

#include "emulator/line_loop.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"

#include <string>
#include <string_view>

namespace emulator {

class ControlCommands {
  public:
    ControlCommands(PrinterModel &model, Responder &responder, LineOptions &line);

    struct Result {
        std::string reply; // one line, without its line end
        enum class Watch { Keep, On, Off } watch = Watch::Keep;
        bool settingsChanged = false; // faults, silence or delay changed
    };

    Result run(std::string_view line);

    // "0x64 paper-out": the status byte and the conditions that hold.
    std::string statusText() const;
    // "silent=off nak-rate=0 silent-rate=0 corrupt-rate=0 garbage-rate=0
    // delay=0 fail=": the faults, silence and reply delay in force.
    std::string settingsText() const;

  private:
    PrinterModel &model_;
    Responder &responder_;
    LineOptions &line_;
};

// The commands and their arguments, one line.
std::string_view controlHelp();

} // namespace emulator
