/*
 * Turns one line of operator text into a change to the running emulator, or a report on it, and
 * answers with one line of text. A line is split into words, the first word picks a branch, and
 * that branch checks its arguments before it touches the printer model, the responder or the line
 * options. Changes are followed by a fresh read of the state, so an "ok" reply shows what is now
 * in force. The objects changed are held by reference and shared with the caller.
 */
#include "emulator/control_commands.h"

#include "emulator/setting_values.h"
#include "emulator/tally.h"
#include "protocol/printer_errors.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace emulator {
namespace {

// Written by hand as a single line because it is sent as one reply; a command added to run() must
// be added here too.
constexpr std::string_view kHelp =
    "commands: paper-out on|off, paper-low on|off, cover-open on|off, offline on|off, "
    "cancel-receipt, silent on|off, nak-rate R, silent-rate R, corrupt-rate R, garbage-rate R "
    "(R 0..1), delay MS, fail SEQ=ERR, fail clear, status, settings, tally, watch on|off, help";

// Splits on blanks, tabs and carriage returns, so "delay  250\r" gives "delay" and "250". The
// results are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        // The last word has no separator after it and the search gives npos; the minimum turns
        // that into the remaining length, which remove_prefix needs to stay within the view.
        const auto end = std::min(line.find_first_of(" \t\r"), line.size());
        result.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return result;
}

std::optional<bool> onOff(std::string_view word) {
    if (word == "on") {
        return true;
    }
    if (word == "off") {
        return false;
    }
    return std::nullopt;
}

// A share as the settings line shows it: "0.25", "0", "1".
std::string shareText(double share) {
    // %g keeps six significant digits, so 0.1234567 is shown as 0.123457.
    char text[32];
    std::snprintf(text, sizeof text, "%g", share);
    return text;
}

// Leaves the other Result members at their defaults: watching is kept and no settings change is
// reported.
ControlCommands::Result error(std::string what) {
    return {"error: " + what};
}

} // namespace

std::string_view controlHelp() {
    return kHelp;
}

ControlCommands::ControlCommands(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), line_(line) {}

std::string ControlCommands::statusText() const {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", model_.statusByte());
    std::string text = hex;
    for (const ConditionInfo &info : kConditions) {
        if (model_.holds(info.condition)) {
            text += ' ';
            text += info.name;
        }
    }
    return text;
}

std::string ControlCommands::settingsText() const {
    const FaultOptions &faults = responder_.faults();
    std::string text = std::string("silent=") + (faults.silent ? "on" : "off") +
                       " nak-rate=" + shareText(faults.nakRate) +
                       " silent-rate=" + shareText(faults.silentRate) +
                       " corrupt-rate=" + shareText(faults.corruptRate) +
                       " garbage-rate=" + shareText(faults.garbageRate) +
                       " delay=" + std::to_string(line_.replyDelayMs) + " fail=";
    bool first = true;
    // Two failures read "fail=5=21,7=3"; with none the text ends at "fail=".
    for (const auto &[sequence, printerError] : faults.failures) {
        text += first ? "" : ",";
        text += std::to_string(sequence) + "=" + std::to_string(printerError);
        first = false;
    }
    return text;
}

ControlCommands::Result ControlCommands::run(std::string_view line) {
    const auto w = words(line);
    if (w.empty()) {
        return error("empty command (help lists the commands)");
    }
    const std::string_view command = w[0];
    // Counts the words after the command: "delay 250" is two words, hence one argument.
    auto argumentCount = [&](std::size_t count) { return w.size() == count + 1; };

    for (const ConditionInfo &info : kConditions) {
        if (command != info.name) {
            continue;
        }
        // The count is tested first, so w[1] is read only when it exists; a missing, surplus or
        // unknown argument ends in the same error.
        const auto holds = argumentCount(1) ? onOff(w[1]) : std::nullopt;
        if (!holds) {
            return error(std::string(info.name) + " takes on or off");
        }
        model_.setCondition(info.condition, *holds);
        return {"ok " + statusText()};
    }

    if (command == "cancel-receipt") {
        if (!argumentCount(0)) {
            return error("cancel-receipt takes no argument");
        }
        // Zero means the receipt was cancelled; any other value is the printer error reported
        // back.
        const std::uint8_t refusal = model_.cancelReceipt();
        if (refusal != 0) {
            return error("printer error " + std::to_string(refusal) + " (" +
                         std::string(printer::printerErrorMeaning(refusal)) + ")");
        }
        return {"ok " + statusText()};
    }

    if (command == "silent") {
        const auto on = argumentCount(1) ? onOff(w[1]) : std::nullopt;
        if (!on) {
            return error("silent takes on or off");
        }
        responder_.setSilent(*on);
        return {"ok " + settingsText(), Result::Watch::Keep, true};
    }

    if (command == "nak-rate" || command == "silent-rate" || command == "corrupt-rate" ||
        command == "garbage-rate") {
        const auto share = argumentCount(1) ? parseShare(w[1]) : std::nullopt;
        if (!share) {
            return error(std::string(command) + " takes a share from 0 to 1");
        }
        // Works on a copy of all the faults and sets it back whole, so the other rates, the
        // silence and the listed failures survive. The last arm of the choice takes whatever is
        // left, so a new rate name needs its own arm as well as a place in the test above.
        FaultOptions faults = responder_.faults();
        (command == "nak-rate"       ? faults.nakRate
         : command == "silent-rate"  ? faults.silentRate
         : command == "corrupt-rate" ? faults.corruptRate
                                     : faults.garbageRate) = *share;
        responder_.setFaults(faults);
        return {"ok " + settingsText(), Result::Watch::Keep, true};
    }

    if (command == "delay") {
        const auto ms = argumentCount(1) ? parseWhole(w[1]) : std::nullopt;
        if (!ms || *ms < 0 || *ms > LineOptions::kMaxReplyDelayMs) {
            return error("delay takes a whole number of milliseconds, 0 to " +
                         std::to_string(LineOptions::kMaxReplyDelayMs));
        }
        // runLine compares this with the delay in force after serving its side channels; a
        // different value drops the replies still queued, the same value drops none.
        line_.replyDelayMs = *ms;
        return {"ok " + settingsText(), Result::Watch::Keep, true};
    }

    if (command == "fail") {
        if (!argumentCount(1)) {
            return error("fail takes SEQ=ERR or clear");
        }
        FaultOptions faults = responder_.faults();
        if (w[1] == "clear") {
            faults.failures.clear();
        } else if (const auto failure = parseFailure(w[1])) {
            // A sequence already listed is overwritten: "fail 5=21" and then "fail 5=3" leaves
            // only 5=3.
            faults.failures[failure->first] = failure->second;
        } else {
            // Returns before setFaults, so the copy is discarded and the faults in force stay as
            // they were.
            return error("fail takes SEQ=ERR (sequence 0..255, printer error 1..255) or clear");
        }
        responder_.setFaults(faults);
        return {"ok " + settingsText(), Result::Watch::Keep, true};
    }

    if (command == "status" || command == "settings" || command == "tally" || command == "help") {
        if (!argumentCount(0)) {
            return error(std::string(command) + " takes no argument");
        }
        if (command == "status") {
            return {"ok " + statusText()};
        }
        if (command == "settings") {
            return {"ok " + settingsText()};
        }
        if (command == "tally") {
            return {"ok " + formatTally(responder_.tally())};
        }
        return {"ok " + std::string(kHelp)};
    }

    if (command == "watch") {
        const auto on = argumentCount(1) ? onOff(w[1]) : std::nullopt;
        if (!on) {
            return error("watch takes on or off");
        }
        // Only passes the wish on: no connection is known here, so the caller has to record who is
        // watching.
        return {"ok", *on ? Result::Watch::On : Result::Watch::Off};
    }

    return error("unknown command \"" + std::string(command) + "\" (help lists the commands)");
}

} // namespace emulator
