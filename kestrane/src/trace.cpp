#include "trace.h"

#include "last_error.h"
#include "protocol/cp1250.h"
#include "protocol/trace_format.h"
#include "trace_file.h"

#include <cstdio>
#include <vector>

namespace kestrane::trace {
namespace {

enum class State { Unread, On, Off };
State g_state = State::Unread;
std::string g_fileName; // UTF-8, for the message that turns the trace off

struct ReceivedChunk {
    Clock::time_point at;
    std::vector<std::uint8_t> bytes;
};

// The current sequence's bytes, filled by the watched port.
struct ExchangeBytes {
    std::vector<std::uint8_t> request;
    std::optional<Clock::time_point> sentAt;
    std::vector<ReceivedChunk> received;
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
    const auto ms = floor<milliseconds>(wall);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

std::string eventStart(std::chrono::system_clock::time_point wall, std::string_view event) {
    std::string line = utcTime(wall);
    line += ' ';
    line += event;
    return line;
}

std::string portField(std::optional<int> port) {
    return " port=" + (port ? std::to_string(*port) : std::string(trace_format::kNone));
}

// " result=N ms=D", and the last error's text when the call failed.
std::string outcomeFields(const CallStart &start, int result) {
    std::string fields = " result=" + std::to_string(result) +
                         " ms=" + std::to_string(millisecondsBetween(start.steady, Clock::now()));
    if (result != 0) {
        fields += " error=" + trace_format::quote(cp1250::toUtf8(lastErrorText()));
    }
    return fields;
}

// Runs a record; the trace must never let an exception out of a C function.
template <typename Record> void guarded(Record &&record) {
    if (!on()) {
        return;
    }
    try {
        record();
    } catch (...) {
        turnOff("out of memory");
    }
}

} // namespace

bool on() {
    if (g_state != State::Unread) {
        return g_state == State::On;
    }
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
        g_state = State::On;
        if (opened.empty) {
            writeLine(std::string(trace_format::kMagic) + " " +
                      std::to_string(trace_format::kVersion) + "\n");
        }
        if (g_state == State::On) {
            writeLine(eventStart(std::chrono::system_clock::now(), trace_format::kSession) +
                      " pid=" + std::to_string(trace_file::processId()) + "\n");
        }
    } catch (...) {
        turnOff("out of memory");
    }
    return g_state == State::On;
}

void recordOpen(const CallStart &start, int port, const std::string &device, int baud, int timeoutA,
                int timeoutB, int result) {
    guarded([&] {
        writeLine(eventStart(start.wall, trace_format::kOpen) + " port=" + std::to_string(port) +
                  " device=" +
                  (device.empty() ? std::string(trace_format::kNone)
                                  : trace_format::quote(trace_file::deviceNameUtf8(device))) +
                  " baud=" + std::to_string(baud) + " timeout-a=" + std::to_string(timeoutA) +
                  " timeout-b=" + std::to_string(timeoutB) + outcomeFields(start, result) + "\n");
    });
}

void recordClose(const CallStart &start, std::optional<int> port) {
    guarded([&] {
        writeLine(eventStart(start.wall, trace_format::kClose) + portField(port) +
                  outcomeFields(start, 0) + "\n");
    });
}

void beginExchange() {
    g_exchange.request.clear();
    g_exchange.sentAt.reset();
    g_exchange.received.clear();
}

void noteSent(std::span<const std::uint8_t> request) {
    guarded([&] {
        g_exchange.request.insert(g_exchange.request.end(), request.begin(), request.end());
        g_exchange.sentAt = Clock::now();
    });
}

void noteReceived(std::span<const std::uint8_t> bytes) {
    guarded([&] { g_exchange.received.push_back({Clock::now(), {bytes.begin(), bytes.end()}}); });
}

void recordExchange(const CallStart &start, std::optional<int> port, int sequence, int mode,
                    int result) {
    guarded([&] {
        std::string line = eventStart(start.wall, trace_format::kExchange) + portField(port) +
                           " sequence=" + std::to_string(sequence) +
                           " mode=" + std::to_string(mode) + " request=";
        if (g_exchange.request.empty()) {
            line += trace_format::kNone;
        } else {
            line += trace_format::toHex(g_exchange.request.data(), g_exchange.request.size());
        }
        line += " sent=";
        line += g_exchange.sentAt
                    ? std::to_string(millisecondsBetween(start.steady, *g_exchange.sentAt))
                    : std::string(trace_format::kNone);
        line += " received=";
        if (g_exchange.received.empty()) {
            line += trace_format::kNone;
        }
        for (std::size_t i = 0; i < g_exchange.received.size(); ++i) {
            const ReceivedChunk &chunk = g_exchange.received[i];
            if (i > 0) {
                line += ',';
            }
            line += std::to_string(millisecondsBetween(start.steady, chunk.at));
            line += ':';
            line += trace_format::toHex(chunk.bytes.data(), chunk.bytes.size());
        }
        line += outcomeFields(start, result);
        line += '\n';
        writeLine(line);
    });
    beginExchange();
}

} // namespace kestrane::trace
