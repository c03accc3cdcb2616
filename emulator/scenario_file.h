// A scenario file's text, as the platform opens it: POSIX
// (scenario_file_posix.cpp) or Win32 (scenario_file_windows.cpp). Only the
// user's own regular file is taken, never through a symbolic link, opened
// without waiting, and read up to a bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace emulator {

// The file's text; nothing, with the reason in error ("PATH: ..."), when it
// cannot be read, is not such a file or is longer than maxBytes. path is UTF-8.
std::optional<std::string> readScenarioFile(const std::string &path, std::size_t maxBytes,
                                            std::string &error);

} // namespace emulator
