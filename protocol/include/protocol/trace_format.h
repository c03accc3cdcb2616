// The printer-link library's exchange trace (KESTRANE_TRACE): the names the
// library writes and the emulator's replay reads. docs/printer-link.md
// describes the format; it stays stable within one version.
#pragma once

#include "protocol/hex_text.h"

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

// Stands for "none" where a number or bytes would be: no port open, nothing
// sent, nothing received.
inline constexpr std::string_view kNone = "-";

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
