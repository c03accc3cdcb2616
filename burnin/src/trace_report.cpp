/*
 * Rebuilds a Report from a library trace in one pass over the stream. Once the header line
 * matches, each line is parsed into an event with a time; open events create or refresh a port's
 * entry, and exchange events add status results and receipts to the port they name. An exchange
 * counts only after an open event for its port, so the order of lines matters. Receipts need a
 * small state for each port, since one receipt spans several exchanges. Verdicts are not set here.
 */
#include "trace_report.h"

#include "printer/commands.h"
#include "text/hex_text.h"
#include "text/whole_number.h"
#include "trace_format/trace_format.h"
#include "wire/reply_decoder.h"

#include <chrono>
#include <map>
#include <optional>

namespace burnin {

namespace {

// No line of a trace comes near this; a longer one is skipped unread.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;

// "2026-12-16T07:03:23.042Z" as a time.
std::optional<Clock::time_point> parseTime(std::string_view text) {
    // The fixed length and separators make the substr positions below valid, so this test has to
    // come first.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    const auto part = [&](std::size_t at, std::size_t length) {
        return whole_number::parse<int>(text.substr(at, length));
    };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2), ms = part(20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !ms) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                              std::chrono::day(*day)};
    // ok() refuses dates such as 30 February. Second 60 is let through for a leap second and rolls
    // over: 07:03:60 becomes 07:04:00.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    return Clock::time_point(duration_cast<Clock::duration>(sys_days(date).time_since_epoch() +
                                                            hours(*hour) + minutes(*minute) +
                                                            seconds(*second) + milliseconds(*ms)));
}

// The status byte of the reply among an exchange's reads: byte 0 of the
// last whole ACK frame with data.
std::optional<std::uint8_t> statusByte(std::string_view received) {
    // One decoder serves all the reads, so a frame split between two reads is still put together.
    wire::ReplyDecoder decoder;
    std::optional<std::uint8_t> status;
    while (!received.empty()) {
        const std::size_t comma = received.find(trace_format::kReadSeparator);
        const std::string_view read = received.substr(0, comma);
        // The last read has no separator after it; emptying the view then ends the loop.
        received =
            comma == std::string_view::npos ? std::string_view() : received.substr(comma + 1);
        const std::size_t mark = read.find(trace_format::kReadTimeMark);
        if (mark == std::string_view::npos) {
            // One unreadable read makes the whole status unknown, even when an earlier read
            // already gave a complete frame.
            return std::nullopt;
        }
        const auto bytes = hex_text::fromHex(read.substr(mark + 1));
        if (!bytes) {
            return std::nullopt;
        }
        for (std::uint8_t byte : *bytes) {
            if (decoder.push(byte) == wire::ReplyDecoder::Status::Complete &&
                decoder.kind() == wire::kAck && !decoder.data().empty()) {
                // Not returned at once, because a later complete frame in the same exchange
                // replaces this one.
                status = decoder.data()[0];
            }
        }
    }
    return status;
}

// The receipt total of a begin request frame, if it carries one.
std::optional<std::uint32_t> receiptTotal(std::string_view requestHex) {
    const auto frame = hex_text::fromHex(requestHex);
    const std::size_t at = wire::kRequestHeaderSize + printer::begin_block::kTotal;
    // The frame must reach past all four bytes of the total before any is read.
    if (!frame || frame->size() < at + 4) {
        return std::nullopt;
    }
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The total is little-endian: 20 4E 00 00 in hex is 32 + 78 * 256 = 20000.
        total |= static_cast<std::uint32_t>((*frame)[at + i]) << (8 * i);
    }
    return total;
}

// Where a port's block-mode receipt is: begun, and how many sale lines.
struct ReceiptState {
    bool begun = false;
    int lines = 0;
};

// Reads the next line, at most kMaxLineBytes; the rest of a longer one is
// read and dropped. False at the end.
bool nextLine(std::istream &in, std::string &line, bool &tooLong) {
    // Both outputs are reset for every line, so a caller can reuse the same string. An empty line
    // still returns true, and so does a last line without a line end.
    line.clear();
    tooLong = false;
    char c = 0;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() < kMaxLineBytes) {
            line += c;
        } else {
            tooLong = true;
        }
    }
    // A trace with Windows line ends reads the same, its header comparison included.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return any;
}

} // namespace

bool readTraceReport(std::istream &trace, Report &report, std::uint64_t &skippedLines,
                     std::string &error) {
    std::string line;
    bool tooLong = false;
    const std::string header =
        std::string(trace_format::kMagic) + " " + std::to_string(trace_format::kVersion);
    // The match is exact, so another format version is refused here, before anything in report or
    // skippedLines is touched.
    if (!nextLine(trace, line, tooLong) || line != header) {
        error = "to nie jest ślad biblioteki (pierwszy wiersz inny niż \"" + header + "\")";
        return false;
    }
    std::map<int, std::size_t> portIndex; // port number -> report.ports
    std::map<int, ReceiptState> receipts;
    std::optional<Clock::time_point> first;
    Clock::time_point last{};
    bool optionsTaken = false;
    skippedLines = 0;
    while (nextLine(trace, line, tooLong)) {
        if (tooLong) {
            ++skippedLines;
            continue;
        }
        const auto event = trace_format::parseEventLine(line);
        const auto time = event ? parseTime(event->time) : std::nullopt;
        if (!event || !time) {
            ++skippedLines;
            continue;
        }
        // The first readable event is the zero point for every offset passed on below.
        if (!first) {
            first = *time;
        }
        const auto offsetMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(*time - *first).count();
        // A missing field and one that does not parse both come back as nothing, so the checks
        // below treat them alike.
        const auto number = [&](std::string_view name) -> std::optional<std::int64_t> {
            const auto value = event->field(name);
            return value ? whole_number::parse<std::int64_t>(*value) : std::nullopt;
        };
        const auto ms = number(trace_format::field::kMs);
        // An event is taken to last ms from its time, and the latest end wins: one at 10.000 s
        // with 500 ms ends at 10.500 s, after another at 10.200 s with 100 ms.
        last = std::max(last, *time + std::chrono::milliseconds(ms.value_or(0)));
        const auto port = number(trace_format::field::kPort);
        const auto result = number(trace_format::field::kResult);
        if (event->event == trace_format::kOpen) {
            if (!port || *port < 1 || *port > 256 || !result) {
                continue;
            }
            // The index is worked out before the entry is added, and emplace leaves a known port's
            // index alone. Opening a port again therefore updates its device and open result but
            // keeps its counts.
            auto [where, added] = portIndex.emplace(static_cast<int>(*port), report.ports.size());
            if (added) {
                report.ports.emplace_back();
                report.ports.back().port = static_cast<int>(*port);
                report.options.ports.push_back(static_cast<int>(*port));
            }
            PortReport &p = report.ports[where->second];
            p.device = std::string(event->field(trace_format::field::kDevice).value_or(""));
            p.openResult = static_cast<int>(*result);
            p.openError = std::string(event->field(trace_format::field::kError).value_or(""));
            // Baud and timeout come from the first successful open only; later opens do not change
            // them.
            if (*result == 0 && !optionsTaken) {
                optionsTaken = true;
                report.options.baud =
                    static_cast<int>(number(trace_format::field::kBaud).value_or(0));
                report.options.timeoutSeconds =
                    static_cast<int>(number(trace_format::field::kTimeoutB).value_or(0));
            }
            // A new open forgets a half-finished receipt, so lines from before and after it are
            // never joined.
            receipts[static_cast<int>(*port)] = {};
            continue;
        }
        if (event->event != trace_format::kExchange) {
            continue;
        }
        const auto sequence = number(trace_format::field::kSequence);
        const auto mode = number(trace_format::field::kMode);
        if (!port || !sequence || !mode || !result || *result < 0 || *result > 255) {
            continue; // no port open: nothing of a port's run
        }
        const auto at = portIndex.find(static_cast<int>(*port));
        if (at == portIndex.end()) {
            // An exchange on a port with no accepted open event has no entry to go to, so its line
            // counts as skipped.
            ++skippedLines;
            continue;
        }
        PortReport &p = report.ports[at->second];
        const int code = static_cast<int>(*result);
        if (*sequence == printer::kStatusRequest.number && *mode == printer::kStatusRequest.mode) {
            // A reply the trace does not hold whole (an edited trace) leaves
            // the status watch where it was.
            const auto status =
                code == 0 ? statusByte(event->field(trace_format::field::kReceived).value_or(""))
                          : std::nullopt;
            // The answer time is passed as ms times 1000, so 12 ms becomes 12000. A negative value
            // is raised to 0 first, as the unsigned cast would make it huge.
            p.addResult(
                code, static_cast<std::uint64_t>(std::max<std::int64_t>(0, ms.value_or(0))) * 1000,
                status.value_or(p.lastStatus.value_or(0)), offsetMs);
            if (code != 0) {
                p.lastErrorNumber = code;
                p.lastError = std::string(event->field(trace_format::field::kError).value_or(""));
            }
            // Leaves before the receipt state is looked at, so status requests between the steps
            // of a receipt do not break it off.
            continue;
        }
        // The block-mode receipt: begun with its total, then two sale lines,
        // each looked at; the end's results are not.
        ReceiptState &receipt = receipts[p.port];
        if (*sequence == printer::kBeginReceipt.number && *mode == printer::kBeginReceipt.mode) {
            // A new begin drops an unfinished receipt without counting it as printed or failed.
            receipt = {};
            const auto total =
                receiptTotal(event->field(trace_format::field::kRequest).value_or(""));
            if (total != std::optional<std::uint32_t>(20000)) {
                continue; // another receipt (the correction receipt's total is 0)
            }
            if (code != 0) {
                p.addReceipt(false, offsetMs);
            } else {
                receipt.begun = true;
            }
        } else if (receipt.begun && *sequence == printer::kSaleLine.number &&
                   *mode == printer::kSaleLine.mode) {
            if (code != 0) {
                p.addReceipt(false, offsetMs);
                receipt = {};
            } else if (++receipt.lines == 2) {
                p.addReceipt(true, offsetMs);
                receipt = {};
            }
        } else {
            // Any other exchange breaks the sequence, and the receipt goes uncounted.
            receipt = {};
        }
    }
    // With no readable event both times are the clock's epoch, which makes the run's length 0.
    report.startedAt = first.value_or(Clock::time_point{});
    report.endedAt = first ? last : report.startedAt;
    return true;
}

} // namespace burnin
