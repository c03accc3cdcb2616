// The operating system's own description of an error number, for error texts.
#pragma once

#include <string>

namespace kestrane {

// UTF-8 text of error: an errno value on POSIX, a GetLastError() code on Windows.
std::string systemErrorText(int error);

} // namespace kestrane
