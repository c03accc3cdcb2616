#include "emulator/scenario.h"

#include "control_channel/fields.h"
#include "control_channel/protocol.h"
#include "text/whole_number.h"

namespace emulator::scenario {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The "#" of "at sequence S #K" is no comment: a comment starts the line, or
// at a "#" not followed by a digit, or at any "#" after the rule's colon.
std::string_view withoutComment(std::string_view line) {
    if (line.starts_with('#')) {
        return {};
    }
    const std::size_t colon = line.find(':');
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '#') {
            continue;
        }
        const bool digitNext = i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9';
        if (!digitNext || (colon != std::string_view::npos && i > colon)) {
            return trimmed(line.substr(0, i));
        }
    }
    return line;
}

// A whole number in min..max, or nothing.
template <typename T> std::optional<T> number(std::string_view text, T min, T max) {
    const auto value = whole_number::parse<T>(text);
    if (!value || *value < min || *value > max) {
        return std::nullopt;
    }
    return value;
}

std::string range(std::string_view what, long long min, long long max) {
    return std::string(what) + " takes a whole number from " + std::to_string(min) + " to " +
           std::to_string(max);
}

// Reads "at request K", "at sequence S [#K]" or "after T s"; the reason of a
// failure goes to error.
std::optional<Trigger> readTrigger(std::string_view text, std::string &error) {
    const auto w = control::words(text);
    Trigger trigger;
    if (w.size() == 3 && w[0] == "at" && w[1] == "request") {
        const auto k = number<std::uint64_t>(w[2], 1, kMaxRequestNumber);
        if (!k) {
            error = range("at request", 1, static_cast<long long>(kMaxRequestNumber));
            return std::nullopt;
        }
        trigger.kind = Trigger::Kind::Request;
        trigger.number = *k;
        return trigger;
    }
    if ((w.size() == 3 || w.size() == 4) && w[0] == "at" && w[1] == "sequence") {
        const auto s = number<int>(w[2], 0, 255);
        if (!s) {
            error = range("at sequence", 0, 255);
            return std::nullopt;
        }
        trigger.kind = Trigger::Kind::Sequence;
        trigger.sequence = *s;
        if (w.size() == 4) {
            const auto k = w[3].size() > 1 && w[3][0] == '#'
                               ? number<std::uint64_t>(w[3].substr(1), 1, kMaxRequestNumber)
                               : std::nullopt;
            if (!k) {
                error = "at sequence S #K: K " +
                        range("", 1, static_cast<long long>(kMaxRequestNumber)).substr(1);
                return std::nullopt;
            }
            trigger.number = *k;
        }
        return trigger;
    }
    if (w.size() == 3 && w[0] == "after" && w[2] == "s") {
        const auto t = number<int>(w[1], 0, kMaxAfterSeconds);
        if (!t) {
            error = range("after", 0, kMaxAfterSeconds) + " of seconds";
            return std::nullopt;
        }
        trigger.kind = Trigger::Kind::After;
        trigger.number = static_cast<std::uint64_t>(*t);
        return trigger;
    }
    error = "unknown trigger \"" + std::string(text) +
            "\" (at request K, at sequence S #K, at sequence S, after T s)";
    return std::nullopt;
}

std::optional<Action> readAction(std::string_view text, std::string &error) {
    const auto w = control::words(text);
    if (w.empty()) {
        error = "a rule needs an action after the colon";
        return std::nullopt;
    }
    Action action;
    if (w[0] == "late" || w[0] == "power-off") {
        const auto ms = w.size() == 2 ? number<int>(w[1], 0, kMaxActionMs) : std::nullopt;
        if (!ms) {
            error = range(w[0], 0, kMaxActionMs) + " of milliseconds";
            return std::nullopt;
        }
        action.kind = w[0] == "late" ? Action::Kind::Late : Action::Kind::PowerOff;
        action.ms = *ms;
        return action;
    }
    if (!control::findCommand(w[0])) {
        error = "unknown action \"" + std::string(w[0]) +
                "\" (a control command, late MS or power-off MS)";
        return std::nullopt;
    }
    action.command = std::string(text);
    return action;
}

} // namespace

Reading read(std::string_view text) {
    Reading reading;
    if (text.size() > kMaxFileBytes) {
        reading.error = {0, "longer than " + std::to_string(kMaxFileBytes) + " bytes"};
        return reading;
    }
    Scenario scenario;
    int lineNumber = 0;
    const auto fail = [&](std::string reason) {
        reading.error = {lineNumber, std::move(reason)};
        return reading;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() > kMaxLineLength) {
            return fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
        }
        if (line.find('\0') != std::string_view::npos) {
            return fail("a NUL byte in the line");
        }
        line = withoutComment(trimmed(line));
        if (line.empty()) {
            continue;
        }
        const auto w = control::words(line);
        if (w[0] == "seed" || w[0] == "paper") {
            if (w.size() != 2) {
                return fail(std::string(w[0]) + " takes one whole number");
            }
            if (w[0] == "seed") {
                const auto seed = number<std::uint32_t>(w[1], 0, 4'294'967'295U);
                if (!seed) {
                    return fail(range("seed", 0, 4'294'967'295LL));
                }
                if (scenario.seed) {
                    return fail("seed given twice");
                }
                scenario.seed = *seed;
            } else {
                const auto lines = number<int>(w[1], 0, kMaxPaperLines);
                if (!lines) {
                    return fail(range("paper", 0, kMaxPaperLines) + " of lines");
                }
                if (scenario.paperLines) {
                    return fail("paper given twice");
                }
                scenario.paperLines = *lines;
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return fail("a rule is TRIGGER: ACTION, or seed N, or paper N");
        }
        std::string error;
        const auto trigger = readTrigger(trimmed(line.substr(0, colon)), error);
        if (!trigger) {
            return fail(error);
        }
        const auto action = readAction(trimmed(line.substr(colon + 1)), error);
        if (!action) {
            return fail(error);
        }
        if (scenario.rules.size() >= kMaxRules) {
            return fail("more than " + std::to_string(kMaxRules) + " rules");
        }
        scenario.rules.push_back({lineNumber, std::string(line), *trigger, *action});
    }
    reading.scenario = std::move(scenario);
    return reading;
}

} // namespace emulator::scenario
