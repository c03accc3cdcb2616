/*
 * Writes and reads event lines: a time, an event word, then name=value fields, each set off by one
 * space. quote and appendField build the text; parseEventLine takes a line apart, with unquote for
 * quoted values, and field looks a value up in the result. Reading is strict: one malformed field
 * refuses the whole line.
 */
#include "trace_format/trace_format.h"

#include "text/hex_text.h"

#include <algorithm>

namespace trace_format {
namespace {

// Reads a quoted text starting at line[at] == '"'; moves at past the closing
// quote. Nothing when the quote is not closed or an escape is bad.
std::optional<std::string> unquote(std::string_view line, std::size_t &at) {
    std::string text;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++at >= line.size()) {
            return std::nullopt;
        }
        if (line[at] == 'x') {
            if (at + 2 >= line.size()) {
                return std::nullopt;
            }
            const int high = hex_text::digitValue(line[at + 1]);
            const int low = hex_text::digitValue(line[at + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            text += static_cast<char>(high * 16 + low);
            // Stops on the second digit, since the loop's own ++at steps past it: \x41 gives one
            // 'A'.
            at += 2;
        } else {
            text += line[at];
        }
    }
    return std::nullopt;
}

} // namespace

std::string quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they are copied through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            hex_text::appendByte(quoted, byte);
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

// The value goes in as it is, so one with a space must come through quote first: k=a b would be
// read as k=a and then a field b without an equals sign, which refuses the line.
void appendField(std::string &line, std::string_view name, std::string_view value) {
    line += ' ';
    line += name;
    line += '=';
    line += value;
}

std::optional<std::string_view> EventLine::field(std::string_view name) const {
    // parseEventLine keeps duplicate names; the first one wins here.
    for (const auto &[key, value] : fields) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<EventLine> parseEventLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    EventLine event;
    const std::size_t timeEnd = line.find(' ');
    if (timeEnd == std::string_view::npos || timeEnd == 0) {
        return std::nullopt;
    }
    event.time = line.substr(0, timeEnd);
    std::size_t at = timeEnd + 1;
    // Without fields find gives npos, which min turns into the line's end: in "12 open" the word
    // runs from 3 to 7.
    const std::size_t wordEnd = std::min(line.find(' ', at), line.size());
    event.event = line.substr(at, wordEnd - at);
    if (event.event.empty()) {
        return std::nullopt;
    }
    at = wordEnd;
    while (at < line.size()) {
        // unquote stops right behind the closing quote, so k="a"b is refused here.
        if (line[at] != ' ') {
            return std::nullopt;
        }
        ++at;
        const std::size_t equals = line.find('=', at);
        if (equals == std::string_view::npos || equals == at) {
            return std::nullopt;
        }
        std::string name(line.substr(at, equals - at));
        // The search for the equals sign runs across spaces; without this check "b c=1" would give
        // a field named "b c".
        if (name.find(' ') != std::string::npos) {
            return std::nullopt;
        }
        at = equals + 1;
        std::string value;
        if (at < line.size() && line[at] == '"') {
            auto text = unquote(line, at);
            if (!text) {
                return std::nullopt;
            }
            value = std::move(*text);
        } else {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            value = line.substr(at, end - at);
            at = end;
        }
        event.fields.emplace_back(std::move(name), std::move(value));
    }
    return event;
}

} // namespace trace_format
