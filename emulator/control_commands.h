// The commands that change the running emulator: one text line in, one line
// out, beginning with "ok" or "error:" (control_channel/protocol.h names them
// and what each answers). Shared by the control socket and the emulator's
// terminal; a bad command changes nothing.
#pragma once

#include "control_channel/protocol.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"
#include "line_options.h"

#include <span>
#include <string>
#include <string_view>

namespace emulator {

class ScenarioRunner;

class ControlCommands {
  public:
    ControlCommands(PrinterModel &model, Responder &responder, LineOptions &line);

    struct Result {
        std::string reply; // one line, without its line end
        enum class Watch { Keep, On, Off } watch = Watch::Keep;
        bool settingsChanged = false; // faults, silence, delay or pace changed
    };

    Result run(std::string_view line);

    // The scenario that the scenario commands report and load; without one
    // they are refused.
    void serveScenario(ScenarioRunner *scenario) { scenario_ = scenario; }

    // "0x64 paper-out": the status byte and the conditions that hold.
    std::string statusText() const;
    // "silent=off nak-rate=0 silent-rate=0 corrupt-rate=0 garbage-rate=0
    // delay=0 pace=off fail=": the faults, silence, reply delay and the line's
    // pace in force.
    std::string settingsText() const;

    // What a command did: refusal says why it did nothing; otherwise its
    // answer is what its kind of command carries.
    struct Done {
        std::string refusal;
        Result::Watch watch = Result::Watch::Keep;
        bool settingsChanged = false;
        std::string carried; // what the "ok" carries, when not its kind's answer
    };
    using Arguments = std::span<const std::string_view>;
    // One command, its name and its arguments; the table in the source binds
    // each name of the protocol to one of these.
    using Handler = Done (ControlCommands::*)(std::string_view name, Arguments arguments);

  private:
    Done setCondition(std::string_view name, Arguments arguments);
    Done cancelReceipt(std::string_view name, Arguments arguments);
    Done setSilent(std::string_view name, Arguments arguments);
    Done setRate(std::string_view name, Arguments arguments);
    Done setDelay(std::string_view name, Arguments arguments);
    Done setPace(std::string_view name, Arguments arguments);
    Done setFailure(std::string_view name, Arguments arguments);
    Done query(std::string_view name, Arguments arguments);
    // The tally, or "tally reset": counting starts again from 0.
    Done tally(std::string_view name, Arguments arguments);
    Done setWatch(std::string_view name, Arguments arguments);
    Done reloadPaper(std::string_view name, Arguments arguments);
    Done scenario(std::string_view name, Arguments arguments);
    // The line an accepted command answers with.
    std::string answer(control::Answer answer) const;

    PrinterModel &model_;
    Responder &responder_;
    LineOptions &line_;
    ScenarioRunner *scenario_ = nullptr;
};

} // namespace emulator
