// A recorded exchange trace (the printer-link library's KESTRANE_TRACE file)
// read for the replay: the sequences that put a request on the line, in the
// order of the file, with what the library read for each and when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

struct RecordedChunk {
    long long ms = 0; // when the library read it, after the call began
    std::vector<std::uint8_t> bytes;
};

struct RecordedExchange {
    int lineNumber = 0; // in the trace file, from 1
    int result = 0;     // what RSSequence returned
    std::uint8_t tag = 0;
    std::uint8_t sequence = 0;
    std::uint8_t mode = 0;
    std::vector<std::uint8_t> params;
    long long sentMs = 0; // when the request was written, after the call began
    std::vector<RecordedChunk> received;
};

// Reads the trace at path. Lines other than exchanges (sessions, opens,
// closes) and exchanges that sent nothing (no port, a bad argument) are
// passed over. Nothing, with the reason in error, when the file cannot be
// read or is not a trace of this format's version.
std::optional<std::vector<RecordedExchange>> readTrace(const std::string &path, std::string &error);

} // namespace emulator
