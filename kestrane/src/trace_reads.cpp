/*
 * Keeps one exchange's reads in fixed memory: a head that fills once, then a ring in which new
 * bytes push out the oldest. Bytes and reads are stored apart, and in each part the sizes of the
 * reads add up to the bytes held. appendTo depends on that sum to cut the bytes back into reads,
 * so any change to one side must be matched on the other.
 */
#include "trace_reads.h"

#include "text/hex_text.h"
#include "trace_format/trace_format.h"

#include <algorithm>

namespace kestrane::trace {

// The tail's vectors get their full size because they are written by index; the head's only
// reserve, as they grow by appending. One-byte reads are the worst case, hence as many read
// entries as bytes.
KeptReads::KeptReads() : tail_(kTailBytes), tailReads_(kTailBytes) {
    head_.reserve(kHeadBytes);
    headReads_.reserve(kHeadBytes);
}

void KeptReads::clear() {
    head_.clear();
    headReads_.clear();
    tailStart_ = tailSize_ = 0;
    tailReadsStart_ = tailReadsCount_ = 0;
    leftOut_ = 0;
}

void KeptReads::add(Clock::time_point at, std::span<const std::uint8_t> bytes) {
    // A read that crosses the head's end is split under one time: with 32760 bytes held, a read of
    // 20 puts 8 in the head and 12 in the tail.
    const std::size_t toHead = std::min(bytes.size(), kHeadBytes - head_.size());
    if (toHead > 0) {
        const auto kept = bytes.first(toHead);
        head_.insert(head_.end(), kept.begin(), kept.end());
        headReads_.push_back({at, static_cast<std::uint32_t>(toHead)});
        bytes = bytes.subspan(toHead);
    }
    if (!bytes.empty()) {
        addToTail(at, bytes);
    }
}

// Each read holds at least one byte, so the reads' ring never holds more
// entries than the bytes' ring holds bytes.
void KeptReads::addToTail(Clock::time_point at, std::span<const std::uint8_t> bytes) {
    // A read larger than the ring keeps only its end; the step below then drops everything older.
    if (bytes.size() > kTailBytes) {
        leftOut_ += bytes.size() - kTailBytes;
        bytes = bytes.last(kTailBytes);
    }
    if (tailSize_ + bytes.size() > kTailBytes) {
        dropOldestTailBytes(tailSize_ + bytes.size() - kTailBytes);
    }
    std::size_t into = (tailStart_ + tailSize_) % kTailBytes;
    for (const std::uint8_t byte : bytes) {
        tail_[into] = byte;
        into = into + 1 == kTailBytes ? 0 : into + 1;
    }
    tailSize_ += bytes.size();
    tailReads_[(tailReadsStart_ + tailReadsCount_) % kTailBytes] = {
        at, static_cast<std::uint32_t>(bytes.size())};
    ++tailReadsCount_;
}

// count must not exceed tailSize_, or the loop would run out of reads. A read dropped in part
// keeps its time: taking 232 from reads of 200 and 100 removes the first and leaves 68 of the
// second.
void KeptReads::dropOldestTailBytes(std::size_t count) {
    leftOut_ += count;
    tailStart_ = (tailStart_ + count) % kTailBytes;
    tailSize_ -= count;
    while (count > 0) {
        Read &oldest = tailReads_[tailReadsStart_];
        const std::size_t dropped = std::min<std::size_t>(oldest.size, count);
        oldest.size -= static_cast<std::uint32_t>(dropped);
        count -= dropped;
        if (oldest.size == 0) {
            tailReadsStart_ = (tailReadsStart_ + 1) % kTailBytes;
            --tailReadsCount_;
        }
    }
}

// text should come in empty, since any content puts a separator before the first read.
void KeptReads::appendTo(std::string &text, Clock::time_point start) const {
    const auto appendRead = [&](const Read &read) {
        if (!text.empty()) {
            text += trace_format::kReadSeparator;
        }
        text += std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(read.at - start).count());
        text += trace_format::kReadTimeMark;
    };
    // Two hex digits a byte and about ten characters a read for time and marks; an estimate, so
    // longer times merely make the string grow.
    text.reserve(text.size() + (head_.size() + tailSize_) * 2 +
                 (headReads_.size() + tailReadsCount_) * 10);
    std::size_t next = 0;
    for (const Read &read : headReads_) {
        appendRead(read);
        for (std::size_t i = 0; i < read.size; ++i) {
            hex_text::appendByte(text, head_[next++]);
        }
    }
    std::size_t byte = tailStart_;
    for (std::size_t r = 0; r < tailReadsCount_; ++r) {
        const Read &read = tailReads_[(tailReadsStart_ + r) % kTailBytes];
        appendRead(read);
        for (std::size_t i = 0; i < read.size; ++i) {
            hex_text::appendByte(text, tail_[byte]);
            byte = byte + 1 == kTailBytes ? 0 : byte + 1;
        }
    }
}

} // namespace kestrane::trace
