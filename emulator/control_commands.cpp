/*
 * Turns one text line into one reply line. run() splits the line into words, finds the first among
 * the protocol's commands and calls the handler bound to the same place in its table. A handler
 * returns a refusal with its reason, or acts on the printer model, the responder, the line options
 * or the scenario, which the object refers to but does not own. run() then picks the reply: the
 * refusal, the text the handler carried, or the text for the command's kind of answer, made from
 * the state after the handler ran.
 */
#include "control_commands.h"

#include "printer/errors.h"
#include "scenario_runner.h"
#include "setting_values.h"
#include "text/whole_number.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace emulator {
namespace {

using printer::kConditions;
namespace command = control::command;

// The one argument of a switch, on or off; nothing for anything else.
std::optional<bool> onOff(ControlCommands::Arguments arguments) {
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    if (arguments[0] == control::kOn) {
        return true;
    }
    if (arguments[0] == control::kOff) {
        return false;
    }
    return std::nullopt;
}

// A share as the settings line shows it: "0.25", "0", "1".
std::string shareText(double share) {
    char text[32];
    // %g drops trailing zeros and keeps six significant digits, so 0.250000 gives "0.25" and
    // 0.12345678 gives "0.123457".
    std::snprintf(text, sizeof text, "%g", share);
    return text;
}

// The reason must not be empty: run() knows a refusal only by its text and would take an empty one
// for success.
ControlCommands::Done refused(std::string why) {
    ControlCommands::Done done;
    done.refusal = std::move(why);
    return done;
}

ControlCommands::Done changedSettings() {
    ControlCommands::Done done;
    done.settingsChanged = true;
    return done;
}

// The shares of requests a fault takes, by the command that sets it.
struct RateSetting {
    std::string_view name;
    // A pointer to member lets settingsText() read and setRate() write a share through the same
    // row.
    double FaultOptions::*share;
};
// The order of the rows is the order of the shares in the settings line.
constexpr RateSetting kRates[] = {
    {command::kNakRate, &FaultOptions::nakRate},
    {command::kSilentRate, &FaultOptions::silentRate},
    {command::kCorruptRate, &FaultOptions::corruptRate},
    {command::kGarbageRate, &FaultOptions::garbageRate},
};

// Each command of the protocol and what carries it out.
struct Binding {
    std::string_view name;
    ControlCommands::Handler handler;
};

// Whether bindings name the protocol's commands, each once and in their order,
// so that a command's place in control::kCommands is the place of its handler.
template <std::size_t N> constexpr bool bindsEachCommand(const Binding (&bindings)[N]) {
    // The sizes are compared first, so the loop below cannot index past the end of kCommands.
    if (N != std::size(control::kCommands)) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (bindings[i].name != control::kCommands[i].name) {
            return false;
        }
    }
    return true;
}

} // namespace

// The three objects are held by reference and must outlive this one.
ControlCommands::ControlCommands(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), line_(line) {}

std::string ControlCommands::statusText() const {
    printer::ConditionSet holding;
    for (const auto &info : kConditions) {
        holding[info.condition] = model_.holds(info.condition);
    }
    // Only whether a memory fault exists is passed on, not its text.
    return control::statusText(model_.statusByte(), holding, !model_.memoryFault().empty());
}

std::string ControlCommands::settingsText() const {
    const FaultOptions &faults = responder_.faults();
    std::string text;
    control::addField(text, command::kSilent, faults.silent ? control::kOn : control::kOff);
    for (const RateSetting &rate : kRates) {
        control::addField(text, rate.name, shareText(faults.*rate.share));
    }
    control::addField(text, command::kDelay, std::to_string(line_.replyDelayMs));
    // A pace of 0 is stored for no pacing and shown as the word that setPace() takes for it.
    control::addField(text, command::kPace,
                      line_.paceBaud > 0 ? std::to_string(line_.paceBaud)
                                         : std::string(control::kOff));
    std::string failures;
    // Commas go between entries only: 5 failing with 3 and 7 failing with 12 give "5=3,7=12". With
    // no entries the field is added with an empty value.
    for (const auto &[sequence, printerError] : faults.failures) {
        failures += failures.empty() ? "" : ",";
        failures += std::to_string(sequence) + "=" + std::to_string(printerError);
    }
    control::addField(text, command::kFail, failures);
    return text;
}

ControlCommands::Result ControlCommands::run(std::string_view line) {
    static constexpr Binding kBindings[] = {
        {command::kPaperOut, &ControlCommands::setCondition},
        {command::kPaperLow, &ControlCommands::setCondition},
        {command::kCoverOpen, &ControlCommands::setCondition},
        {command::kOffline, &ControlCommands::setCondition},
        {command::kCancelReceipt, &ControlCommands::cancelReceipt},
        {command::kPaperReload, &ControlCommands::reloadPaper},
        {command::kSilent, &ControlCommands::setSilent},
        {command::kNakRate, &ControlCommands::setRate},
        {command::kSilentRate, &ControlCommands::setRate},
        {command::kCorruptRate, &ControlCommands::setRate},
        {command::kGarbageRate, &ControlCommands::setRate},
        {command::kDelay, &ControlCommands::setDelay},
        {command::kPace, &ControlCommands::setPace},
        {command::kFail, &ControlCommands::setFailure},
        {command::kStatus, &ControlCommands::query},
        {command::kSettings, &ControlCommands::query},
        {command::kTally, &ControlCommands::tally},
        {command::kWatch, &ControlCommands::setWatch},
        {command::kScenario, &ControlCommands::scenario},
        {command::kHelp, &ControlCommands::query},
    };
    static_assert(bindsEachCommand(kBindings),
                  "each command of the protocol is bound once, by its name, in its order");

    // The words are views into line, so its text must stay alive until the handler returns;
    // scenario() also relies on this to take a path with its blanks.
    const auto w = control::words(line);
    if (w.empty()) {
        return {control::errorLine("empty command (help lists the commands)")};
    }
    const std::string_view name = w[0];
    const control::CommandInfo *info = control::findCommand(name);
    if (!info) {
        return {control::errorLine("unknown command \"" + std::string(name) +
                                   "\" (help lists the commands)")};
    }
    // info points into kCommands, so its distance from the start is the command's index: the third
    // command gives 2 and kBindings[2]. The static_assert above keeps that index in range and on
    // the right handler.
    const Binding &binding =
        kBindings[static_cast<std::size_t>(info - std::begin(control::kCommands))];
    const Done done = (this->*binding.handler)(name, Arguments(w).subspan(1));
    // Tested first, so a refused command reports neither a watch change nor changed settings.
    if (!done.refusal.empty()) {
        return {control::errorLine(done.refusal)};
    }
    // Carried text goes before the answer of the command's kind; empty carried text falls through
    // to that answer.
    if (!done.carried.empty()) {
        return {control::okLine(done.carried), done.watch, done.settingsChanged};
    }
    return {answer(info->answer), done.watch, done.settingsChanged};
}

std::string ControlCommands::answer(control::Answer answer) const {
    switch (answer) {
    case control::Answer::Status:
        return control::okLine(statusText());
    case control::Answer::Settings:
        return control::okLine(settingsText());
    case control::Answer::Tally:
        return control::okLine(formatTally(responder_.tally()));
    case control::Answer::Help:
        return control::okLine(control::helpText());
    case control::Answer::Nothing:
        break;
    }
    // Reached for Nothing, which answers with a bare ok.
    return control::okLine();
}

ControlCommands::Done ControlCommands::setCondition(std::string_view name, Arguments arguments) {
    const auto holds = onOff(arguments);
    // This tests whether a word was understood, not its value: "off" gives an optional that holds
    // false and passes.
    if (!holds) {
        return refused(std::string(name) + " takes on or off");
    }
    for (const auto &info : kConditions) {
        // Several commands share this handler, so the command's word must equal the condition's
        // name in kConditions for the change to reach the model.
        if (info.name == name) {
            model_.setCondition(info.condition, *holds);
        }
    }
    return {};
}

ControlCommands::Done ControlCommands::cancelReceipt(std::string_view name, Arguments arguments) {
    if (!arguments.empty()) {
        return refused(std::string(name) + " takes no argument");
    }
    const std::uint8_t refusal = model_.cancelReceipt();
    // 0 means the model accepted the cancel; any other value is a printer error, reported by
    // number with its meaning in brackets.
    if (refusal != 0) {
        return refused(std::string(control::refusal::kPrinterError) + " " +
                       std::to_string(refusal) + " (" +
                       std::string(printer::printerErrorMeaning(refusal)) + ")");
    }
    return {};
}

ControlCommands::Done ControlCommands::setSilent(std::string_view name, Arguments arguments) {
    const auto on = onOff(arguments);
    if (!on) {
        return refused(std::string(name) + " takes on or off");
    }
    responder_.setSilent(*on);
    return changedSettings();
}

ControlCommands::Done ControlCommands::setRate(std::string_view name, Arguments arguments) {
    // The count is tested before arguments[0] is read, since the span may be empty.
    const auto share = arguments.size() == 1 ? parseShare(arguments[0]) : std::nullopt;
    if (!share) {
        return refused(std::string(name) + " takes a share from 0 to 1");
    }
    // The faults are copied, one share is changed and the whole set is handed back, so the other
    // shares, the silence and the failures keep their values.
    FaultOptions faults = responder_.faults();
    for (const RateSetting &rate : kRates) {
        if (rate.name == name) {
            faults.*rate.share = *share;
        }
    }
    responder_.setFaults(faults);
    return changedSettings();
}

ControlCommands::Done ControlCommands::setDelay(std::string_view name, Arguments arguments) {
    const auto ms = arguments.size() == 1 ? whole_number::parse<int>(arguments[0]) : std::nullopt;
    // Both ends are accepted, 0 included. A refused value leaves the delay in force as it was.
    if (!ms || *ms < 0 || *ms > control::kMaxReplyDelayMs) {
        return refused(std::string(name) + " takes a whole number of milliseconds, 0 to " +
                       std::to_string(control::kMaxReplyDelayMs));
    }
    line_.replyDelayMs = *ms;
    return changedSettings();
}

ControlCommands::Done ControlCommands::setPace(std::string_view name, Arguments arguments) {
    // "off" is stored as 0, while the number 0 is refused below because a speed starts at 1.
    if (arguments.size() == 1 && arguments[0] == control::kOff) {
        line_.paceBaud = 0;
        return changedSettings();
    }
    const auto baud = arguments.size() == 1 ? whole_number::parse<int>(arguments[0]) : std::nullopt;
    if (!baud || *baud < 1 || *baud > control::kMaxPaceBaud) {
        return refused(std::string(name) + " takes a line speed in baud, 1 to " +
                       std::to_string(control::kMaxPaceBaud) + ", or off");
    }
    line_.paceBaud = *baud;
    return changedSettings();
}

ControlCommands::Done ControlCommands::setFailure(std::string_view name, Arguments arguments) {
    if (arguments.size() != 1) {
        return refused(std::string(name) + " takes SEQ=ERR or clear");
    }
    FaultOptions faults = responder_.faults();
    if (arguments[0] == control::kClear) {
        // Clears the listed failures only; the shares and the silence in the copy stay.
        faults.failures.clear();
    } else if (const auto failure = parseFailure(arguments[0])) {
        // A sequence has one entry, so a later one replaces it: "12=3" and then "12=7" leave 12
        // with 7.
        faults.failures[failure->first] = failure->second;
    } else {
        return refused(std::string(name) +
                       " takes SEQ=ERR (sequence 0..255, printer error 1..255) or clear");
    }
    responder_.setFaults(faults);
    return changedSettings();
}

// Only checks that no argument was given; the text comes from answer(), by the command's kind.
ControlCommands::Done ControlCommands::query(std::string_view name, Arguments arguments) {
    if (!arguments.empty()) {
        return refused(std::string(name) + " takes no argument");
    }
    return {};
}

ControlCommands::Done ControlCommands::tally(std::string_view name, Arguments arguments) {
    if (arguments.size() == 1 && arguments[0] == control::kReset) {
        responder_.resetTally();
        // An empty Done makes run() answer as it does for the command without an argument.
        return {};
    }
    if (!arguments.empty()) {
        return refused(std::string(name) + " takes no argument, or reset");
    }
    return {};
}

ControlCommands::Done ControlCommands::setWatch(std::string_view name, Arguments arguments) {
    const auto on = onOff(arguments);
    if (!on) {
        return refused(std::string(name) + " takes on or off");
    }
    Done done;
    // Nothing is switched here: the wish travels in the Result to the caller of run().
    done.watch = *on ? Result::Watch::On : Result::Watch::Off;
    return done;
}

ControlCommands::Done ControlCommands::reloadPaper(std::string_view name, Arguments arguments) {
    if (!arguments.empty()) {
        return refused(std::string(name) + " takes no argument");
    }
    model_.reloadPaper();
    return {};
}

ControlCommands::Done ControlCommands::scenario(std::string_view name, Arguments arguments) {
    // Null until serveScenario() is given a runner, so this comes before any use of it.
    if (!scenario_) {
        return refused(std::string(name) + ": this emulator follows no scenario");
    }
    // At least two, because a path with blanks arrives as several words: "load my file" has three.
    if (arguments.size() >= 2 && arguments[0] == command::kLoad) {
        // The path is the rest of the line, blanks and all, as the free text
        // that ends an event line is: from its first word to its last.
        const std::string path(arguments[1].data(),
                               arguments.back().data() + arguments.back().size());
        std::string error;
        // load() has to fill error when it fails, as an empty refusal would count as success.
        if (!scenario_->load(path, error)) {
            return refused(error);
        }
    } else if (arguments.size() == 2 && arguments[0] == command::kRule) {
        const auto number = whole_number::parse<std::size_t>(arguments[1]);
        // Text that is no number and a number without a rule both end as nothing and get the same
        // refusal.
        const auto rule = number ? scenario_->ruleText(*number) : std::nullopt;
        if (!rule) {
            return refused(std::string(name) + " rule takes the number of a rule in force, 1 to " +
                           std::to_string(scenario_->ruleCount()));
        }
        Done done;
        done.carried = *rule;
        return done;
    } else if (!arguments.empty()) {
        // "load" without a path and "rule" without a number also end here.
        return refused(std::string(name) + " takes no argument, load PATH or rule N");
    }
    Done done;
    done.carried = scenario_->stateText();
    // A new scenario may have run its rules of the moment at once.
    done.settingsChanged = !arguments.empty();
    return done;
}

} // namespace emulator
