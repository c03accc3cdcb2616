#include "last_error.h"

#include "text/cp1250.h"

namespace kestrane {
namespace {

std::int32_t g_number = 0;
std::string g_text;

} // namespace

void clearLastError() {
    g_number = 0;
    g_text.clear();
}

void setLastError(std::int32_t number, std::string_view utf8Text) {
    g_number = number;
    g_text = cp1250::fromUtf8(utf8Text);
    // One byte per character in Windows-1250, so cutting bytes cuts characters.
    if (g_text.size() > kMaxLastErrorLength) {
        g_text.resize(kMaxLastErrorLength);
    }
}

std::int32_t lastErrorNumber() {
    return g_number;
}

const std::string &lastErrorText() {
    return g_text;
}

} // namespace kestrane
