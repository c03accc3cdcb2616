// What the emulator did with every request it received, counted by how the
// request was answered. Written as one line of name=value pairs, so that a
// test or a script can compare it with what the other end of the line saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

struct Tally {
    std::uint64_t requests = 0;           // request frames received, sound or malformed
    std::uint64_t clean = 0;              // answered with a sound ACK carrying printer error 0
    std::uint64_t nak = 0;                // answered with NAK (drawn, or a malformed request frame)
    std::uint64_t silent = 0;             // left unanswered
    std::uint64_t broken = 0;             // answered with a broken CRC or ETX
    std::uint64_t brokenRefusals = 0;     // of those, refusals: the printer did not carry them out
    std::map<int, std::uint64_t> refused; // sound ACK with a printer error, by error
    std::uint64_t garbage = 0;            // replies preceded by line noise
    std::uint64_t garbageBytes = 0;       // bytes of that noise

    std::uint64_t refusedTotal() const;

    bool operator==(const Tally &) const = default;
};

// The line's first word, so a reader can tell it from other output.
inline constexpr std::string_view kTallyPrefix = "tally:";

// "tally: requests=12 clean=8 nak=1 silent=1 broken=1 broken-refusals=0
// refused=1 garbage=2 garbage-bytes=19 refused-5=1" on one line, without a
// line end.
std::string formatTally(const Tally &tally);

// Reads a line written by formatTally; nothing when it is not one.
std::optional<Tally> parseTally(std::string_view line);

} // namespace emulator
