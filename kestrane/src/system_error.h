// The operating system's error numbers in the library's texts: Polish words of
// our own for the common ones, the system's own text for the rest, and the
// number always, so that the error can be looked up.
#pragma once

#include <span>
#include <string>

namespace kestrane {

// UTF-8 description of error (an errno value on POSIX, a GetLastError() or
// WSAGetLastError() code on Windows) with its number, for the Polish texts:
// "brak pliku lub katalogu, errno 2" (Windows: "nie znaleziono pliku, błąd 2").
std::string systemErrorText(int error);

// The system's own description of error, as it gives it (for the English
// diagnostics on standard error).
std::string systemOwnErrorText(int error);

// The Polish words of the platform's common errors, one entry per number.
struct SystemErrorWords {
    int error;
    const char *words; // UTF-8
};
std::span<const SystemErrorWords> polishSystemErrors();

#ifdef _WIN32
// UTF-8 of length UTF-16 units of text (the system's own strings and paths);
// empty when they do not convert.
std::string utf8FromWide(const wchar_t *text, int length);
#endif

} // namespace kestrane
