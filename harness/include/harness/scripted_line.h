// A pseudo-terminal whose far end the caller plays: the library opens
// slavePath(), the caller reads requests and writes replies on master().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace harness {

class ScriptedLine {
  public:
    ScriptedLine();
    ~ScriptedLine();
    ScriptedLine(const ScriptedLine &) = delete;
    ScriptedLine &operator=(const ScriptedLine &) = delete;

    const std::string &slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Reads one request frame off the line; returns its tag, or -1 when none
    // came within limit.
    int readRequestTag(std::chrono::milliseconds limit = std::chrono::seconds(5));
    void write(std::span<const std::uint8_t> bytes) const;
    // Bytes waiting on the master side right now.
    std::size_t pendingBytes() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace harness
