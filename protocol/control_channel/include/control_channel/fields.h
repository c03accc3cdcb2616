// The words of the control channel's lines, and their name=value fields, one
// blank between two: the settings line ("silent=off ... delay=0 fail="), a
// request event ("seq=91 mode=2 len=0 reply=clean data=21") and the tally
// (tally.h). The emulator writes them and every reader reads them through
// these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace control {

// The words of line: what stands between blanks, tabs and carriage returns
// (a command typed at a terminal may end in one), in their order.
std::vector<std::string_view> words(std::string_view line);

// "name=value" at the end of text, after a blank unless text is empty.
void addField(std::string &text, std::string_view name, std::string_view value);

struct Field {
    std::string_view name;
    std::string_view value; // all that follows the first '=': "fail=1=5,2=3" has "1=5,2=3"
};

struct Fields {
    std::vector<Field> fields; // in the order of the text
    bool whole = true;         // every word of the text was a field
};

// The fields of text. A word that is not one (no '=', or no name before it)
// is left out and makes the reading not whole: a reader that knows the line
// refuses it, one that shows what it can keeps the rest.
Fields readFields(std::string_view text);

} // namespace control
