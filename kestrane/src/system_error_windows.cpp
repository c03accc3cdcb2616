// Windows error descriptions come from the system in UTF-16, in the user's
// language; the library keeps its texts in UTF-8 until IsError hands them out
// in Windows-1250.
#include "system_error.h"

#include <windows.h>

namespace kestrane {

std::string utf8FromWide(const wchar_t *text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string systemErrorText(int error) {
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = utf8FromWide(buffer, static_cast<int>(length));
    }
    ::LocalFree(buffer);
    // The system's texts end in a full stop and blanks; the library's texts close
    // the parenthesis right after the description.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "błąd systemu nr " + std::to_string(error);
    }
    return text;
}

} // namespace kestrane
