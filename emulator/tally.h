// What the emulator did with every request it received, counted by how the
// request was answered. A reply counts once it is written (or given up), so
// the counts match what the far end of the line can have seen. Written as one line of name=value
// pairs, so that a test or a script can compare it with what the other end of the line saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

struct Tally {
    std::uint64_t requests = 0;           // request frames settled: the sum of the kinds below
    std::uint64_t clean = 0;              // answered with a sound ACK carrying printer error 0
    std::uint64_t nak = 0;                // answered with NAK (drawn, or a malformed request frame)
    std::uint64_t silent = 0;             // left unanswered
    std::uint64_t broken = 0;             // answered with a broken CRC or ETX
    std::uint64_t brokenRefusals = 0;     // of those, refusals: the printer did not carry them out
    std::map<int, std::uint64_t> refused; // sound ACK with a printer error, by error
    std::uint64_t unwritten = 0;          // answered, but the reply could not be written
    std::uint64_t cutOff = 0;             // begun and never finished: dropped after quiet
    std::uint64_t garbage = 0;            // replies preceded by garbage (random bytes)
    std::uint64_t garbageBytes = 0;       // bytes of that garbage

    std::uint64_t refusedTotal() const;

    bool operator==(const Tally &) const = default;
};

// The line's first word, so a reader can tell it from other output.
inline constexpr std::string_view kTallyPrefix = "tally:";

// "tally: requests=12 clean=8 nak=1 silent=1 broken=1 broken-refusals=0
// refused=1 unwritten=0 cut-off=0 garbage=2 garbage-bytes=19 refused-5=1" on
// one line, without a line end.
std::string formatTally(const Tally &tally);

// Reads a line written by formatTally; nothing when it is not one.
std::optional<Tally> parseTally(std::string_view line);

} // namespace emulator
