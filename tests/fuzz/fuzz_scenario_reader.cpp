// libFuzzer target: the scenario reader fed arbitrary text. It either
// refuses with a reason and a line within the text, or gives rules within
// the bounds it promises: their count, lines, numbers and texts.
#include "emulator/scenario.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

// Reads the input as a scenario and aborts when the result breaks a bound. A refusal needs a
// reason and a line from 0 to the text's line count. An accepted scenario has its rule count and
// paper lines checked first, then each rule in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    namespace scenario = emulator::scenario;
    const std::string_view text{reinterpret_cast<const char *>(data), size};
    // One more than the newlines, so empty text counts as one line and "a\nb" as two.
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const scenario::Reading reading = scenario::read(text);
    if (!reading.scenario) {
        if (reading.error.reason.empty() || reading.error.line < 0 || reading.error.line > lines) {
            std::abort();
        }
        return 0;
    }
    const scenario::Scenario &read = *reading.scenario;
    if (read.rules.size() > scenario::kMaxRules ||
        (read.paperLines &&
         (*read.paperLines < 0 || *read.paperLines > scenario::kMaxPaperLines))) {
        std::abort();
    }
    int previous = 0;
    for (const scenario::Rule &rule : read.rules) {
        using Trigger = scenario::Trigger;
        using Action = scenario::Action;
        // For After the number is seconds and may be 0. Otherwise it is a request number, where 0
        // is allowed only for a Sequence trigger.
        const bool numberSound =
            rule.trigger.kind == Trigger::Kind::After
                ? rule.trigger.number <= static_cast<std::uint64_t>(scenario::kMaxAfterSeconds)
                : rule.trigger.number <= scenario::kMaxRequestNumber &&
                      (rule.trigger.number > 0 || rule.trigger.kind == Trigger::Kind::Sequence);
        const bool actionSound =
            rule.action.kind == Action::Kind::Command
                ? !rule.action.command.empty()
                : rule.action.ms >= 0 && rule.action.ms <= scenario::kMaxActionMs;
        // Starting from 0, each line must exceed the one before, so no two rules share a line.
        if (rule.line <= previous || rule.line > lines || rule.text.empty() ||
            rule.text.size() > scenario::kMaxLineLength || rule.trigger.sequence < 0 ||
            rule.trigger.sequence > 255 || !numberSound || !actionSound) {
            std::abort();
        }
        previous = rule.line;
    }
    return 0;
}
