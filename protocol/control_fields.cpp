/*
 * Writes name=value fields and reads them back, with only the space character parting two words.
 * The fields read are views into the caller's text.
 */
#include "protocol/control_fields.h"

#include <algorithm>

namespace control {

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
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // Steps over the word and its blank; the cap matters for the last word, which has no blank
        // after it.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Two blanks in a row give an empty word, which does not count against whole.
        if (word.empty()) {
            continue;
        }
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            read.whole = false;
            continue;
        }
        read.fields.push_back({word.substr(0, eq), word.substr(eq + 1)});
    }
    return read;
}

} // namespace control
