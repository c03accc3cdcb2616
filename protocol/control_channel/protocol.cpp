/*
 * Builds and reads the lines of the control channel, with a reader for most kinds of line that a
 * builder here writes. The readers that return text hand out views into the line they were given,
 * so that line must outlive the result. A line of the wrong form gives an empty optional, not an
 * exception.
 */
#include "control_channel/protocol.h"

#include "text/hex_text.h"

#include <algorithm>

namespace control {

const CommandInfo *findCommand(std::string_view name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [name](const CommandInfo &info) { return info.name == name; });
    // The pointer leads into the constant table kCommands, so it stays valid and the caller frees
    // nothing.
    return found == std::end(kCommands) ? nullptr : found;
}

std::string helpText() {
    std::string text = "commands:";
    for (const CommandInfo &info : kCommands) {
        // The colon is still the last character only before the first command, which gets a blank;
        // the others get a comma. This holds as long as no usage text ends in a colon.
        text += text.back() == ':' ? " " : ", ";
        text += info.usage;
    }
    return text;
}

std::string okLine(std::string_view carried) {
    std::string line(kOk);
    if (!carried.empty()) {
        line += ' ';
        line += carried;
    }
    return line;
}

std::string errorLine(std::string_view why) {
    return std::string(kErrorPrefix) + std::string(why);
}

std::optional<std::string_view> okValue(std::string_view line) {
    if (line == kOk) {
        return std::string_view{};
    }
    // The blank must follow at once, so "okay" is no answer, while "ok 0x64" carries "0x64".
    if (line.starts_with(kOk) && line.size() > kOk.size() && line[kOk.size()] == ' ') {
        return line.substr(kOk.size() + 1);
    }
    return std::nullopt;
}

std::string statusByteText(std::uint8_t status) {
    std::string text(kStatusBytePrefix);
    hex_text::appendByte(text, status);
    return text;
}

std::optional<std::uint8_t> parseStatusByte(std::string_view text) {
    if (!text.starts_with(kStatusBytePrefix)) {
        return std::nullopt;
    }
    const auto byte = hex_text::fromHex(text.substr(kStatusBytePrefix.size()));
    // The status is a single byte, so digits that make two bytes are refused as well.
    if (!byte || byte->size() != 1) {
        return std::nullopt;
    }
    return byte->front();
}

std::string statusText(std::uint8_t status, const printer::ConditionSet &holding,
                       bool memoryFault) {
    std::string text = statusByteText(status);
    // The names follow the order of kConditions, so the same state always gives the same text.
    for (const printer::ConditionInfo &info : printer::kConditions) {
        if (holding[info.condition]) {
            text += ' ';
            text += info.name;
        }
    }
    if (memoryFault) {
        text += ' ';
        text += kMemoryFault;
    }
    return text;
}

// Only the first word must be right. A later word that is neither a condition nor the memory fault
// is passed over and does not spoil the answer.
std::optional<StatusAnswer> parseStatus(std::string_view text) {
    StatusAnswer answer;
    bool first = true;
    for (const std::string_view word : words(text)) {
        if (first) {
            const auto byte = parseStatusByte(word);
            if (!byte) {
                return std::nullopt;
            }
            answer.status = *byte;
            first = false;
            continue;
        }
        for (const printer::ConditionInfo &info : printer::kConditions) {
            if (word == info.name) {
                answer.holding[info.condition] = true;
            }
        }
        answer.memoryFault = answer.memoryFault || word == kMemoryFault;
    }
    // Still true only when the text had no words at all.
    if (first) {
        return std::nullopt;
    }
    return answer;
}

std::string eventLine(std::string_view kind) {
    return std::string(kEventPrefix) + std::string(kind);
}

std::string eventLine(std::string_view kind, std::string_view rest) {
    return eventLine(kind) + " " + std::string(rest);
}

std::optional<Event> parseEvent(std::string_view line) {
    if (!line.starts_with(kEventPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kEventPrefix.size());
    const std::size_t end = std::min(line.find(' '), line.size());
    // For "event tear" end is 4, the size, and the inner min keeps substr at 4, so rest is empty.
    // Only one blank is dropped after the kind, so further blanks stay part of rest and a printed
    // line keeps its indent.
    return Event{line.substr(0, end), line.substr(std::min(end + 1, line.size()))};
}

} // namespace control
