// What the emulator did with every request it received, counted by how the
// request was answered. A reply counts once it is written (or given up), so
// the counts match what the far end of the line can have seen. Written as one
// line of name=value pairs (the "tally" answer, and the emulator's last word
// on standard error), so that the panel, a test or a script can compare it
// with what the other end of the line saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace control {

struct Tally {
    std::uint64_t requests = 0;           // request frames settled: the sum of the kinds below
    std::uint64_t clean = 0;              // answered with a sound ACK carrying printer error 0
    std::uint64_t nak = 0;                // answered with NAK (drawn, or a malformed request frame)
    std::uint64_t silent = 0;             // left unanswered
    std::uint64_t broken = 0;             // answered with a broken CRC or ETX
    std::uint64_t brokenRefusals = 0;     // of those, refusals: the printer did not carry them out
    std::map<int, std::uint64_t> refused; // sound ACK with a printer error, by error
    std::uint64_t unwritten = 0;          // answered, but the reply could not be written
    std::uint64_t late = 0;               // written after a newer request came: the far end gave up
    std::uint64_t cutOff = 0;             // begun and never finished: dropped after quiet
    std::uint64_t garbage = 0;            // replies preceded by garbage (random bytes)
    std::uint64_t garbageBytes = 0;       // bytes of that garbage

    std::uint64_t refusedTotal() const;

    bool operator==(const Tally &) const = default;
};

// The names of the line's counts.
namespace tally_count {
inline constexpr std::string_view kRequests = "requests";
inline constexpr std::string_view kClean = "clean";
inline constexpr std::string_view kNak = "nak";
inline constexpr std::string_view kSilent = "silent";
inline constexpr std::string_view kBroken = "broken";
inline constexpr std::string_view kBrokenRefusals = "broken-refusals";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kUnwritten = "unwritten";
inline constexpr std::string_view kLate = "late";
inline constexpr std::string_view kCutOff = "cut-off";
inline constexpr std::string_view kGarbage = "garbage";
inline constexpr std::string_view kGarbageBytes = "garbage-bytes";
} // namespace tally_count

// The counts of the line, in its order, by the names it gives them.
struct TallyCount {
    std::string_view name;
    std::uint64_t Tally::*count; // none for "refused", the sum of Tally::refused

    std::uint64_t of(const Tally &tally) const {
        return count ? tally.*count : tally.refusedTotal();
    }
};

inline constexpr TallyCount kTallyCounts[] = {
    {tally_count::kRequests, &Tally::requests},
    {tally_count::kClean, &Tally::clean},
    {tally_count::kNak, &Tally::nak},
    {tally_count::kSilent, &Tally::silent},
    {tally_count::kBroken, &Tally::broken},
    {tally_count::kBrokenRefusals, &Tally::brokenRefusals},
    {tally_count::kRefused, nullptr},
    {tally_count::kUnwritten, &Tally::unwritten},
    {tally_count::kLate, &Tally::late},
    {tally_count::kCutOff, &Tally::cutOff},
    {tally_count::kGarbage, &Tally::garbage},
    {tally_count::kGarbageBytes, &Tally::garbageBytes},
};

// After those, one count for each printer error the refusals carried:
// "refused-5=1".
inline constexpr std::string_view kRefusedByError = "refused-";

// The line's first word, so a reader can tell it from other output.
inline constexpr std::string_view kTallyPrefix = "tally:";

// "tally: requests=12 clean=8 nak=1 silent=1 broken=1 broken-refusals=0
// refused=1 unwritten=0 late=0 cut-off=0 garbage=2 garbage-bytes=19 refused-5=1" on
// one line, without a line end.
std::string formatTally(const Tally &tally);

// Reads a line written by formatTally; nothing when it is not one.
std::optional<Tally> parseTally(std::string_view line);

} // namespace control
