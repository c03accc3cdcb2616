// The printer-link library's exchange trace (KESTRANE_TRACE): the names the
// library writes and the emulator's replay reads. docs/printer-link.md
// describes the format; it stays stable within one version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trace_format {

// The trace's first line: "kestrane-trace 1".
inline constexpr std::string_view kMagic = "kestrane-trace";
inline constexpr int kVersion = 1;

// The word after the time stamp of each event line.
inline constexpr std::string_view kSession = "session";   // a process began tracing
inline constexpr std::string_view kOpen = "open";         // iInitializePort
inline constexpr std::string_view kClose = "close";       // UnInitializePort
inline constexpr std::string_view kExchange = "exchange"; // RSSequence
// An open port's line failed in an exchange and was closed; it came back
// when a later request opened it again.
inline constexpr std::string_view kLineLost = "line-lost";
inline constexpr std::string_view kLineBack = "line-back";

// The names of the fields, in the order the events write them.
namespace field {
inline constexpr std::string_view kPid = "pid"; // session: the tracing process
inline constexpr std::string_view kPort = "port";
inline constexpr std::string_view kDevice = "device"; // open, line-*: the port's device
inline constexpr std::string_view kBaud = "baud";
inline constexpr std::string_view kTimeoutA = "timeout-a";
inline constexpr std::string_view kTimeoutB = "timeout-b";
inline constexpr std::string_view kSequence = "sequence";
inline constexpr std::string_view kMode = "mode";
inline constexpr std::string_view kRequest = "request";   // the request frame, hex
inline constexpr std::string_view kSent = "sent";         // ms to the end of its write
inline constexpr std::string_view kReceived = "received"; // the reads, see below
inline constexpr std::string_view kResult = "result";     // what the call returned
inline constexpr std::string_view kMs = "ms";             // the call's duration
inline constexpr std::string_view kError = "error";       // the IsError text of a failure
inline constexpr std::string_view kAttempts = "attempts"; // line-back: reopens it took
inline constexpr std::string_view kLostMs = "lost-ms";    // line-back: ms since the loss
// exchange, only when the reads were more than the trace keeps of one: the
// bytes read and left out of received, and how many of received's bytes
// come before them (those after them are the last ones read).
inline constexpr std::string_view kLeftOut = "left-out";
inline constexpr std::string_view kLeftOutAfter = "left-out-after";
} // namespace field

// The reads in an exchange's received field, "12:0601...,15:03": each read
// is its time in ms, the time mark and its bytes in hex, and the separator
// stands between two reads.
inline constexpr char kReadSeparator = ',';
inline constexpr char kReadTimeMark = ':';

// Stands for "none" where a number or bytes would be: no port open, nothing
// sent, nothing received.
inline constexpr std::string_view kNone = "-";

// Appends " name=value" to an event line; value goes as it is (a text is
// quoted first).
void appendField(std::string &line, std::string_view name, std::string_view value);

// A text field: in double quotes, UTF-8 as it is, with \" \\ and \xHH for
// a quote, a backslash and the control characters.
std::string quote(std::string_view text);

// One event line split into its time stamp, its event word and its
// name=value fields in order; quoted values come back unquoted.
struct EventLine {
    std::string time;
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field with this name, if there is one.
    std::optional<std::string_view> field(std::string_view name) const;
};

// Nothing when the line is not an event line of this format.
std::optional<EventLine> parseEventLine(std::string_view line);

} // namespace trace_format
