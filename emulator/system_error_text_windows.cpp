// The system's texts come in UTF-16, in the user's language; the emulator
// writes UTF-8.
#include "system_error_text.h"
#include "wide_text.h"

#include <windows.h>

namespace emulator {

std::string systemErrorText(int error) {
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = utf8FromWide({buffer, length});
    }
    ::LocalFree(buffer);
    // The system ends its texts with a full stop and blanks; ours go on after them.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "system error " + std::to_string(error);
    }
    return text;
}

std::string lastSystemErrorText() {
    return systemErrorText(static_cast<int>(::GetLastError()));
}

} // namespace emulator
