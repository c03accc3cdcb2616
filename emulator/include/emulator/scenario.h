// A scenario file read into rules: what sets each rule off and what it does.
// Reading only; the rules are carried out by ScenarioRunner. One rule a line,
// "#" starts a comment, blank lines are skipped:
//
//   seed N                    the fault draws' seed
//   paper N                   a roll of N printed lines
//   at request K: ACTION      the K-th request frame
//   at sequence S #K: ACTION  the K-th request of sequence S
//   at sequence S: ACTION     every request of sequence S
//   after T s: ACTION         T seconds after the emulator is ready
//
// ACTION is a control command ("paper-out on", "nak-rate 0.5", ...), or
// "late MS" (the reply goes MS later) or "power-off MS" (nothing is answered
// for MS; the open receipt is lost).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator::scenario {

// Bounds that keep a hostile file's memory flat.
inline constexpr std::size_t kMaxLineLength = 256;
inline constexpr std::size_t kMaxRules = 256;
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxRequestNumber = 1'000'000'000;
inline constexpr int kMaxAfterSeconds = 86'400;
inline constexpr int kMaxActionMs = 600'000;
inline constexpr int kMaxPaperLines = 1'000'000;

struct Trigger {
    enum class Kind { Request, Sequence, After } kind = Kind::Request;
    std::uint64_t number = 0; // Request: K; Sequence: K, 0 for every one; After: seconds
    int sequence = 0;         // Sequence only
};

struct Action {
    enum class Kind { Command, Late, PowerOff } kind = Kind::Command;
    std::string command; // Command: the control command's line
    int ms = 0;          // Late, PowerOff
};

struct Rule {
    int line = 0;     // in the file, from 1
    std::string text; // the rule as written, without its comment
    Trigger trigger;
    Action action;
    // Whether the rule fires again each time its trigger comes round.
    bool repeats() const { return trigger.kind == Trigger::Kind::Sequence && trigger.number == 0; }
};

struct Scenario {
    std::optional<std::uint32_t> seed;
    std::optional<int> paperLines;
    std::vector<Rule> rules;
};

struct Error {
    int line = 0; // 0: the file as a whole
    std::string reason;
};

// Reads the whole text of a scenario file. A command action is checked for
// its name only here; its arguments are the control channel's to judge.
struct Reading {
    std::optional<Scenario> scenario;
    Error error; // when scenario is empty
};
Reading read(std::string_view text);

} // namespace emulator::scenario
