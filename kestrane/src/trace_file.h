// The trace's file, as the platform opens and appends to it: POSIX
// (trace_file_posix.cpp) or Win32 (trace_file_windows.cpp). Each line goes out
// in one system call on a file opened for appending, with no buffer of our
// own, so a process killed at any point leaves only whole lines behind.
#pragma once

#include <string>
#include <string_view>

namespace kestrane::trace_file {

struct Opened {
    bool named = false; // KESTRANE_TRACE is set and not empty
    bool ok = false;    // the file is open for appending
    bool empty = false; // it holds nothing yet (a new trace)
    std::string name;   // the path, UTF-8, for messages
    std::string error;  // the system's reason when not ok
};

// Opens the file that KESTRANE_TRACE names, creating it when missing. On
// Windows the variable is read in UTF-16, so any path works.
Opened open();

// Appends line (ending in '\n'); false with the system's reason on a failure.
bool append(std::string_view line, std::string &error);

// The number of this process, for the session line.
long processId();

// A device path as the library opened it, in UTF-8 (Windows: from the
// system's ANSI code page).
std::string deviceNameUtf8(const std::string &device);

} // namespace kestrane::trace_file
