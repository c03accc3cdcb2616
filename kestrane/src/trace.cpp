/*
 * Turns the library's calls into lines of trace text and holds the one switch that says whether
 * they are written. Records pass through guarded, which asks on(); the first question opens the
 * file, and a failure there or later ends in turnOff, after which nothing opens it again. The
 * bytes of a sequence gather in g_exchange until recordExchange prints them and empties it. This
 * state sits in plain globals without a lock, so calls have to come from one thread at a time.
 */
#include "trace.h"

#include "last_error.h"
#include "text/cp1250.h"
#include "text/hex_text.h"
#include "trace_file.h"
#include "trace_format/trace_format.h"
#include "trace_reads.h"

#include <cstdio>
#include <vector>

namespace kestrane::trace {
namespace {

// Unread is left at the first on() and nothing returns to it. Once that call is over, the only
// change still possible is from On to Off.
enum class State { Unread, On, Off };
State g_state = State::Unread;
std::string g_fileName; // UTF-8, for the message that turns the trace off

// The current sequence's bytes, filled by the watched port. What it read is
// kept within a bound (trace_reads.h), made when the trace begins.
struct ExchangeBytes {
    std::vector<std::uint8_t> request;
    // When the latest write was noted; empty while nothing has been sent.
    std::optional<Clock::time_point> sentAt;
    // Made by on() before the state becomes On, so code run by guarded may dereference it
    // unchecked.
    std::optional<KeptReads> received;
};
ExchangeBytes g_exchange;

void turnOff(const std::string &why) {
    g_state = State::Off;
    std::fprintf(stderr, "kestrane: trace off: %s\n", why.c_str());
    std::fflush(stderr);
}

// Appends one whole line; a failure turns the trace off.
void writeLine(const std::string &line) {
    std::string error;
    if (!trace_file::append(line, error)) {
        turnOff("cannot write " + trace_format::quote(g_fileName) + ": " + error);
    }
}

// "2026-12-16T06:52:01.123Z": UTC, to the millisecond.
std::string utcTime(std::chrono::system_clock::time_point wall) {
    using namespace std::chrono;
    // floor rounds towards the past: 1.1239 s gives 1.123, and a time before 1970 still gets a
    // time of day that is not negative.
    const auto ms = floor<milliseconds>(wall);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    // With a four-digit year the text has 24 characters; snprintf would cut a longer one rather
    // than overrun the array.
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// Whole milliseconds, cut towards zero, so 1.9 ms gives 1. The result is negative when to lies a
// millisecond or more before from.
long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

std::string eventStart(std::chrono::system_clock::time_point wall, std::string_view event) {
    std::string line = utcTime(wall);
    line += ' ';
    line += event;
    return line;
}

void addField(std::string &line, std::string_view name, long long value) {
    trace_format::appendField(line, name, std::to_string(value));
}

void addPort(std::string &line, std::optional<int> port) {
    trace_format::appendField(line, trace_format::field::kPort,
                              port ? std::to_string(*port) : std::string(trace_format::kNone));
}

// " device=\"...\"": the port's device, quoted, as the open names it.
void addDevice(std::string &line, const std::string &device) {
    // An empty name becomes the bare kNone, without quotes, which keeps it apart from a device
    // that really has that name.
    trace_format::appendField(line, trace_format::field::kDevice,
                              device.empty()
                                  ? std::string(trace_format::kNone)
                                  : trace_format::quote(trace_file::deviceNameUtf8(device)));
}

// " result=N ms=D", and the last error's text when the call failed.
void addOutcome(std::string &line, const CallStart &start, int result) {
    addField(line, trace_format::field::kResult, result);
    // The clock is read here, so whatever runs between the end of the call and its record counts
    // in the duration.
    addField(line, trace_format::field::kMs, millisecondsBetween(start.steady, Clock::now()));
    // The last error is also read only now: the record has to be made before another failure
    // replaces that text.
    if (result != 0) {
        trace_format::appendField(line, trace_format::field::kError,
                                  trace_format::quote(cp1250::toUtf8(lastErrorText())));
    }
}

// Runs a record; the trace must never let an exception out of a C function.
template <typename Record> void guarded(Record &&record) {
    if (!on()) {
        return;
    }
    try {
        record();
    } catch (...) {
        // Whatever was thrown, the trace ends here and the caller goes on. The half-built line is
        // lost with the record's local string.
        turnOff("out of memory");
    }
}

} // namespace

bool on() {
    if (g_state != State::Unread) {
        return g_state == State::On;
    }
    // Off is set before anything can fail, so each early return or exception below leaves a
    // settled answer and the variable is not read again. A trace that was not asked for stops here
    // without a message.
    g_state = State::Off;
    try {
        const trace_file::Opened opened = trace_file::open();
        if (!opened.named) {
            return false;
        }
        g_fileName = opened.name;
        if (!opened.ok) {
            turnOff("cannot open " + trace_format::quote(opened.name) + ": " + opened.error);
            return false;
        }
        // Has to come before On: noteReceived and recordExchange rely on it. If the memory cannot
        // be had, the state is still Off when the handler runs.
        g_exchange.received.emplace();
        g_state = State::On;
        // Only an empty file gets the format line; a later process appending to the same file adds
        // just its session line.
        if (opened.empty) {
            writeLine(std::string(trace_format::kMagic) + " " +
                      std::to_string(trace_format::kVersion) + "\n");
        }
        // The format line may have failed and turned the trace off. Asking again avoids a second
        // write and a second message.
        if (g_state == State::On) {
            std::string line = eventStart(std::chrono::system_clock::now(), trace_format::kSession);
            addField(line, trace_format::field::kPid, trace_file::processId());
            writeLine(line + "\n");
        }
    } catch (...) {
        turnOff("out of memory");
    }
    return g_state == State::On;
}

void recordOpen(const CallStart &start, int port, const std::string &device, int baud, int timeoutA,
                int timeoutB, int result) {
    guarded([&] {
        std::string line = eventStart(start.wall, trace_format::kOpen);
        addField(line, trace_format::field::kPort, port);
        trace_format::appendField(line, trace_format::field::kDevice,
                                  device.empty()
                                      ? std::string(trace_format::kNone)
                                      : trace_format::quote(trace_file::deviceNameUtf8(device)));
        addField(line, trace_format::field::kBaud, baud);
        addField(line, trace_format::field::kTimeoutA, timeoutA);
        addField(line, trace_format::field::kTimeoutB, timeoutB);
        addOutcome(line, start, result);
        writeLine(line + "\n");
    });
}

// A close has no result to report, so 0 is passed and the line never carries an error text.
void recordClose(const CallStart &start, std::optional<int> port) {
    guarded([&] {
        std::string line = eventStart(start.wall, trace_format::kClose);
        addPort(line, port);
        addOutcome(line, start, 0);
        writeLine(line + "\n");
    });
}

// No call start is passed in, so the line bears the present time and has no result or duration.
// The error is added unconditionally.
void recordLineLost(int port, const std::string &device) {
    guarded([&] {
        std::string line = eventStart(std::chrono::system_clock::now(), trace_format::kLineLost);
        addField(line, trace_format::field::kPort, port);
        addDevice(line, device);
        trace_format::appendField(line, trace_format::field::kError,
                                  trace_format::quote(cp1250::toUtf8(lastErrorText())));
        writeLine(line + "\n");
    });
}

// Two durations end at about the same moment: kLostMs runs from the loss and spans all the
// attempts, kMs covers the last reopen alone. Lost at 0 ms, reopened from 5000 to 5040 ms: 5040
// and 40.
void recordLineBack(const CallStart &reopenStart, int port, const std::string &device, int attempts,
                    Clock::time_point lostAt) {
    guarded([&] {
        std::string line = eventStart(reopenStart.wall, trace_format::kLineBack);
        addField(line, trace_format::field::kPort, port);
        addDevice(line, device);
        addField(line, trace_format::field::kAttempts, attempts);
        addField(line, trace_format::field::kLostMs, millisecondsBetween(lostAt, Clock::now()));
        addField(line, trace_format::field::kMs,
                 millisecondsBetween(reopenStart.steady, Clock::now()));
        writeLine(line + "\n");
    });
}

// Not run through guarded: it only empties memory, and must also work while the trace is off and
// received was never made. It does not open the trace file either.
void beginExchange() {
    g_exchange.request.clear();
    g_exchange.sentAt.reset();
    if (g_exchange.received) {
        g_exchange.received->clear();
    }
}

// Appends, so several writes in one sequence print as one request, and sentAt keeps the time of
// the last.
void noteSent(std::span<const std::uint8_t> request) {
    guarded([&] {
        g_exchange.request.insert(g_exchange.request.end(), request.begin(), request.end());
        g_exchange.sentAt = Clock::now();
    });
}

void noteReceived(std::span<const std::uint8_t> bytes) {
    guarded([&] { g_exchange.received->add(Clock::now(), bytes); });
}

void recordExchange(const CallStart &start, std::optional<int> port, int sequence, int mode,
                    int result) {
    guarded([&] {
        std::string line = eventStart(start.wall, trace_format::kExchange);
        addPort(line, port);
        addField(line, trace_format::field::kSequence, sequence);
        addField(line, trace_format::field::kMode, mode);
        trace_format::appendField(line, trace_format::field::kRequest,
                                  g_exchange.request.empty() ? std::string(trace_format::kNone)
                                                             : hex_text::toHex(g_exchange.request));
        // Counted from the start of the call, like the times of the reads below, so the two can be
        // compared directly.
        trace_format::appendField(line, trace_format::field::kSent,
                                  g_exchange.sentAt ? std::to_string(millisecondsBetween(
                                                          start.steady, *g_exchange.sentAt))
                                                    : std::string(trace_format::kNone));
        const KeptReads &received = *g_exchange.received;
        std::string reads;
        received.appendTo(reads, start.steady);
        trace_format::appendField(line, trace_format::field::kReceived,
                                  reads.empty() ? trace_format::kNone : std::string_view(reads));
        addOutcome(line, start, result);
        // Both fields appear only when bytes were dropped. With 70000 bytes read, 32768 are kept
        // at each end, so the line says 4464 left out after the first 32768.
        if (received.leftOut() > 0) {
            addField(line, trace_format::field::kLeftOut,
                     static_cast<long long>(received.leftOut()));
            addField(line, trace_format::field::kLeftOutAfter,
                     static_cast<long long>(received.headBytes()));
        }
        line += '\n';
        writeLine(line);
    });
    // Outside guarded, so the store is emptied even when the record failed, and bytes already
    // printed cannot show up in the next sequence's line.
    beginExchange();
}

} // namespace kestrane::trace
