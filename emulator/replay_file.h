// The trace file a replay reads, as the platform opens it: POSIX
// (replay_file_posix.cpp) or Win32 (replay_file_windows.cpp). Only a regular
// file is taken, and it is opened without waiting: a FIFO or pipe without a
// writer, a device or a directory is refused at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace emulator {

class ReplayFile {
  public:
    // Nothing, with the reason in error ("PATH: ..."), when path cannot be
    // opened or is not a regular file. path is UTF-8.
    static std::unique_ptr<ReplayFile> open(const std::string &path, std::string &error);
    ~ReplayFile();
    ReplayFile(const ReplayFile &) = delete;
    ReplayFile &operator=(const ReplayFile &) = delete;

    // Up to size bytes into buffer: how many, 0 at the end, below 0 on a failure.
    long read(char *buffer, std::size_t size);

  private:
    explicit ReplayFile(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_; // the descriptor, or the Windows HANDLE
};

} // namespace emulator
