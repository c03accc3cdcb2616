/*
 * Splits the control channel's lines into words and name=value fields, and writes such fields. The
 * words and fields read are views into the caller's text, which must outlive them.
 */
#include "control_channel/fields.h"

#include <algorithm>

namespace control {

std::vector<std::string_view> words(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r";
    std::vector<std::string_view> result;
    while (true) {
        const auto start = line.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) {
            return result;
        }
        line.remove_prefix(start);
        // Without a further blank the search gives npos, which min turns into the rest of the
        // line.
        const auto end = std::min(line.find_first_of(kBlanks), line.size());
        result.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

void addField(std::string &text, std::string_view name, std::string_view value) {
    if (!text.empty()) {
        text += ' ';
    }
    text += name;
    text += '=';
    text += value;
}

Fields readFields(std::string_view text) {
    Fields read;
    for (const std::string_view word : words(text)) {
        const std::size_t eq = word.find('=');
        // "=5" has no name and is left out, while "fail=" is a field with an empty value.
        if (eq == std::string_view::npos || eq == 0) {
            read.whole = false;
            continue;
        }
        read.fields.push_back({word.substr(0, eq), word.substr(eq + 1)});
    }
    return read;
}

} // namespace control
