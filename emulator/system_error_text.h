// The operating system's own description of an error, for the emulator's
// messages: strerror on POSIX (system_error_text_posix.cpp), FormatMessage on
// Windows (system_error_text_windows.cpp).
#pragma once

#include <string>

namespace emulator {

// UTF-8 text of error: an errno value on POSIX, a GetLastError() code on Windows.
std::string systemErrorText(int error);

// The text of the calling thread's last error (errno, or GetLastError()).
std::string lastSystemErrorText();

} // namespace emulator
