// A recorded exchange trace (the printer-link library's KESTRANE_TRACE file)
// read for the replay: the sequences that put a request on the line, in the
// order of the file, with what the library read for each and when.
//
// What a trace may hold is bounded, and checked as it is read: memory stays
// a small multiple of the file's size (docs/emulator.md gives the figure),
// and a file that is not a trace is refused before it is read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The longest line taken: far more than the library writes for one
// exchange (its request and what it read within its time-out: 8 MiB holds a
// minute of unbroken noise at 460800 baud). A longer line is refused as
// soon as it passes this, with its number.
inline constexpr std::size_t kMaxTraceLineBytes = 8 * 1024 * 1024;
// The latest recorded time taken, in milliseconds after the call began: an
// hour, beyond any time-out a bench sets.
inline constexpr std::uint32_t kMaxRecordedMs = 3'600'000;
// The largest recorded result taken. The library's results are small (0, its
// open failures from 1, its sequence results from 20), well within a byte; a
// larger number is not one it wrote.
inline constexpr int kMaxRecordedResult = 255;

// One read of the library: when, and how many of the exchange's bytes.
struct RecordedChunk {
    std::uint32_t ms = 0; // when the library read it, after the call began
    std::uint32_t size = 0;
};

struct RecordedExchange {
    int lineNumber = 0; // in the trace file, from 1
    int result = 0;     // what RSSequence returned
    std::uint8_t tag = 0;
    std::uint8_t sequence = 0;
    std::uint8_t mode = 0;
    std::uint32_t sentMs = 0; // when the request was written, after the call began
    std::vector<std::uint8_t> params;
    std::vector<std::uint8_t> bytes;     // every byte the library read, in order
    std::vector<RecordedChunk> received; // the reads that brought them
};

// The exchanges of a trace in the order of the file. A deque: a long trace
// grows by blocks, never copied whole to grow, so memory stays near what it
// holds.
using RecordedTrace = std::deque<RecordedExchange>;

// Reads the trace at path. Lines other than exchanges (sessions, opens,
// closes) and exchanges that sent nothing (no port, a bad argument) are
// passed over. Nothing, with the reason in error, when the file cannot be
// read, is not a regular file, or is not a trace of this format's version.
std::optional<RecordedTrace> readTrace(const std::string &path, std::string &error);

// The same for a trace's text in memory; name stands for the file in errors.
std::optional<RecordedTrace> parseTrace(std::string_view text, const std::string &name,
                                        std::string &error);

} // namespace emulator
