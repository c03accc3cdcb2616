// The file --state keeps the printer's fiscal memory in, as the platform
// reads and replaces it: POSIX (state_file_posix.cpp) or Win32
// (state_file_windows.cpp). It must be the user's own regular file, reached
// without a symbolic link (or, on Windows, a reparse point); it is replaced
// whole, through a file beside it made durable before it takes the name, so
// that a kill or a power loss leaves the old text or the new one.
#pragma once

#include <cstddef>
#include <string>

namespace emulator {

enum class StateRead { Read, Missing, Refused };

// Reads at most limit bytes of path (UTF-8) into text. Missing: there is no
// file at path; Refused: the reason is in error ("PATH: ...").
StateRead readStateFile(const std::string &path, std::size_t limit, std::string &text,
                        std::string &error);

// Puts text at path in one step; false with the reason in error.
bool replaceStateFile(const std::string &path, const std::string &text, std::string &error);

} // namespace emulator
