// The emulator's control channel, as both its ends speak it: one command a
// line ("paper-out on"), one answer a line ("ok 0x64 paper-out" or "error:
// why"), and, for a client that asked "watch on", event lines ("event paper
// TEXT") as things happen. The emulator answers and writes events through
// these names and builders; the panel reads them through these readers.
#pragma once

#include "control_channel/fields.h"
#include "printer/conditions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace control {

// ---- command names -----------------------------------------------------------

namespace command {
// The conditions' switches, by the conditions' names.
inline constexpr std::string_view kPaperOut =
    printer::conditionInfo(printer::Condition::PaperOut).name;
inline constexpr std::string_view kPaperLow =
    printer::conditionInfo(printer::Condition::PaperLow).name;
inline constexpr std::string_view kCoverOpen =
    printer::conditionInfo(printer::Condition::CoverOpen).name;
inline constexpr std::string_view kOffline =
    printer::conditionInfo(printer::Condition::Offline).name;
inline constexpr std::string_view kCancelReceipt = "cancel-receipt";
// A new roll of the scenario's paper: paper-low and paper-out end.
inline constexpr std::string_view kPaperReload = "paper-reload";
inline constexpr std::string_view kSilent = "silent";
inline constexpr std::string_view kNakRate = "nak-rate";
inline constexpr std::string_view kSilentRate = "silent-rate";
inline constexpr std::string_view kCorruptRate = "corrupt-rate";
inline constexpr std::string_view kGarbageRate = "garbage-rate";
inline constexpr std::string_view kDelay = "delay";
inline constexpr std::string_view kPace = "pace";
inline constexpr std::string_view kFail = "fail";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kSettings = "settings";
inline constexpr std::string_view kTally = "tally";
inline constexpr std::string_view kWatch = "watch";
inline constexpr std::string_view kHelp = "help";
// "scenario": the scenario in force, "file=PATH rules=N fired=LINE*COUNT,...";
// "scenario load PATH": its rules in place of the ones before (PATH is the
// rest of the line, blanks and all); "scenario rule N": the N-th rule, from 1,
// "line=L fired=K text=RULE" (the rule's text the rest of the line).
inline constexpr std::string_view kScenario = "scenario";
inline constexpr std::string_view kLoad = "load";
inline constexpr std::string_view kRule = "rule";
} // namespace command

// ---- commands and their answers --------------------------------------------

// Arguments of the switches and of "fail".
inline constexpr std::string_view kOn = "on";
inline constexpr std::string_view kOff = "off";
inline constexpr std::string_view kClear = "clear";
inline constexpr std::string_view kReset = "reset"; // of "tally": count again from 0

// The fastest line the pace command (and the emulator's --pace) paces the
// printer at; "off" answers as fast as the machine can, for a load test.
inline constexpr int kMaxPaceBaud = 4'000'000;

// The longest reply delay the delay command (and the emulator's --delay)
// takes: longer than any printer takes, and longer than any time-out worth
// testing.
inline constexpr int kMaxReplyDelayMs = 60'000;

// What the "ok" of a command carries.
enum class Answer {
    Status,   // the status answer: "0x64 paper-out"
    Settings, // the settings line: "silent=off nak-rate=0 ... fail="
    Tally,    // the tally line (tally.h)
    Help,     // the commands and their arguments
    Nothing,  // "ok" alone
};

struct CommandInfo {
    std::string_view name;
    std::string_view usage; // the command as help shows it
    Answer answer;
};

// Every command, in the order help lists them. The settings line names each
// setting as its command does.
inline constexpr CommandInfo kCommands[] = {
    {command::kPaperOut, "paper-out on|off", Answer::Status},
    {command::kPaperLow, "paper-low on|off", Answer::Status},
    {command::kCoverOpen, "cover-open on|off", Answer::Status},
    {command::kOffline, "offline on|off", Answer::Status},
    {command::kCancelReceipt, "cancel-receipt", Answer::Status},
    {command::kPaperReload, "paper-reload", Answer::Status},
    {command::kSilent, "silent on|off", Answer::Settings},
    {command::kNakRate, "nak-rate R", Answer::Settings},
    {command::kSilentRate, "silent-rate R", Answer::Settings},
    {command::kCorruptRate, "corrupt-rate R", Answer::Settings},
    {command::kGarbageRate, "garbage-rate R (R 0..1)", Answer::Settings},
    {command::kDelay, "delay MS", Answer::Settings},
    {command::kPace, "pace BAUD|off", Answer::Settings},
    {command::kFail, "fail SEQ=ERR, fail clear", Answer::Settings},
    {command::kStatus, "status", Answer::Status},
    {command::kSettings, "settings", Answer::Settings},
    {command::kTally, "tally, tally reset", Answer::Tally},
    {command::kWatch, "watch on|off", Answer::Nothing},
    {command::kScenario, "scenario, scenario load PATH, scenario rule N", Answer::Nothing},
    {command::kHelp, "help", Answer::Help},
};

// The command named by a command line's first word; nothing for another word.
const CommandInfo *findCommand(std::string_view line);

// "commands: paper-out on|off, ..., help": every command's usage, one line.
std::string helpText();

// ---- answers ---------------------------------------------------------------

inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kErrorPrefix = "error: ";

// The refusals a client tells apart, by how their reason begins.
namespace refusal {
// "printer error N (meaning)": the printer would not do it (cancel-receipt).
inline constexpr std::string_view kPrinterError = "printer error";
// "too many connections (N)": the emulator closed the connection at once.
inline constexpr std::string_view kTooManyConnections = "too many connections";
// "not a program of this user": the program at the other end of a Windows
// pipe runs as another user; the emulator closed the connection at once.
inline constexpr std::string_view kForeignClient = "not a program of this user";
} // namespace refusal

// "ok" with what it carries, if anything.
std::string okLine(std::string_view carried = {});
// "error: why".
std::string errorLine(std::string_view why);

// What an "ok" answer carries ("" for "ok" alone); nothing when line is not
// an "ok" answer.
std::optional<std::string_view> okValue(std::string_view line);

// The status byte as the status answer writes it: "0x" and two upper-case
// hexadecimal digits, "0x64".
inline constexpr std::string_view kStatusBytePrefix = "0x";
std::string statusByteText(std::uint8_t status);
// Nothing when text is not a status byte so written (digits in either case).
std::optional<std::uint8_t> parseStatusByte(std::string_view text);

// The status answer: the status byte and the conditions that hold,
// "0x64 paper-out", then "memory-fault" while the printer's fiscal memory
// cannot be kept (no bit of the status byte tells it).
inline constexpr std::string_view kMemoryFault = "memory-fault";
std::string statusText(std::uint8_t status, const printer::ConditionSet &holding,
                       bool memoryFault = false);

struct StatusAnswer {
    std::uint8_t status = 0;
    printer::ConditionSet holding{};
    bool memoryFault = false;
};
// Nothing when text does not begin with a status byte.
std::optional<StatusAnswer> parseStatus(std::string_view text);

// ---- events ----------------------------------------------------------------

inline constexpr std::string_view kEventPrefix = "event ";

namespace event {
inline constexpr std::string_view kPaper = "paper";         // a printed line
inline constexpr std::string_view kTear = "tear";           // a printout ended
inline constexpr std::string_view kDisplay = "display";     // the display shows TEXT
inline constexpr std::string_view kStatus = "status";       // the status answer changed
inline constexpr std::string_view kSettings = "settings";   // the settings line changed
inline constexpr std::string_view kRequest = "request";     // a request answered (fields below)
inline constexpr std::string_view kSkipped = "skipped";     // N request events left out
inline constexpr std::string_view kUnprinted = "unprinted"; // N printouts not printed
inline constexpr std::string_view kScenario = "scenario";   // a rule fired, or another loaded
// The fiscal memory could not be kept: "event memory-fault WHY"; kept again:
// "event memory-saved".
inline constexpr std::string_view kMemoryFault = control::kMemoryFault;
inline constexpr std::string_view kMemorySaved = "memory-saved";
} // namespace event

// The fields of a request event, "seq=91 mode=2 len=0 reply=clean data=21"
// (fields.h writes and reads them).
namespace request_field {
inline constexpr std::string_view kSequence = "seq";
inline constexpr std::string_view kMode = "mode";
inline constexpr std::string_view kLength = "len"; // of its parameters
inline constexpr std::string_view kReply = "reply";
inline constexpr std::string_view kError = "err";   // the printer error of a refusal
inline constexpr std::string_view kData = "data";   // the reply's data, hex_text
inline constexpr std::string_view kNoise = "noise"; // bytes of garbage before the reply
} // namespace request_field

// The values of a request event's reply field.
namespace reply_kind {
inline constexpr std::string_view kClean = "clean";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kNak = "nak";
inline constexpr std::string_view kSilent = "silent";
inline constexpr std::string_view kBroken = "broken";
inline constexpr std::string_view kMalformed = "malformed";
} // namespace reply_kind

// Characters in a printed line (event paper): every printout is laid out in
// this width, the width of the printer's paper.
inline constexpr std::size_t kPrintoutColumns = 48;

// "event KIND" and, when the event has one, " REST".
std::string eventLine(std::string_view kind);
std::string eventLine(std::string_view kind, std::string_view rest);

struct Event {
    std::string_view kind;
    std::string_view rest; // what follows the kind and its blank
};
// Nothing when line is not an event line.
std::optional<Event> parseEvent(std::string_view line);

} // namespace control
