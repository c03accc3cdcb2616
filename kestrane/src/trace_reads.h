// What one exchange read, as the trace keeps it: every read while they are
// few, and when more arrives (a printer or a line that floods) the first
// kHeadBytes and the last kTailBytes with their reads, and the count of the
// bytes between. Its memory is taken once, when the trace begins, and
// neither it nor the time to write the line grows with what arrives.
#pragma once

#include "serial_port.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrane::trace {

class KeptReads {
  public:
    static constexpr std::size_t kHeadBytes = 32 * 1024;
    static constexpr std::size_t kTailBytes = 32 * 1024;

    KeptReads();

    void clear();
    // One read of the line, at the time it was made.
    void add(Clock::time_point at, std::span<const std::uint8_t> bytes);

    bool empty() const { return headReads_.empty(); }
    // Bytes read and not kept: they came after the first headBytes() bytes.
    std::uint64_t leftOut() const { return leftOut_; }
    std::size_t headBytes() const { return head_.size(); }

    // The kept reads as the received field has them, "MS:HEX,MS:HEX", MS
    // counted from start; the head's reads first, then the tail's.
    void appendTo(std::string &text, Clock::time_point start) const;

  private:
    struct Read {
        Clock::time_point at;
        std::uint32_t size;
    };
    void addToTail(Clock::time_point at, std::span<const std::uint8_t> bytes);
    void dropOldestTailBytes(std::size_t count);

    std::vector<std::uint8_t> head_; // at most kHeadBytes
    std::vector<Read> headReads_;
    // The tail: rings of bytes and of the reads they came in.
    std::vector<std::uint8_t> tail_;
    std::size_t tailStart_ = 0;
    std::size_t tailSize_ = 0;
    std::vector<Read> tailReads_;
    std::size_t tailReadsStart_ = 0;
    std::size_t tailReadsCount_ = 0;
    std::uint64_t leftOut_ = 0;
};

} // namespace kestrane::trace
