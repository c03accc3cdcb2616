// The four exported functions. The library's whole state: the open line, its
// settings, the rolling request tag and the last error (last_error.cpp).
//
// A line that fails in an exchange (result 28: the device vanished, hung up,
// or a read or write failed) is closed at once, which frees the device and
// its lock, and the port stays open with its line lost. Each request while
// it is lost tries once to open the same device again, within the request's
// transmit time-out; the request then runs on the line that is back, or
// fails with 28 and says why the line is not back. A close ends all of it.
#include "kestrane.h"

#include "exchange.h"
#include "last_error.h"
#include "line_opener.h"
#include "lost_line_text.h"
#include "open_failure_text.h"
#include "port_path.h"
#include "serial_port.h"
#include "trace.h"
#include "traced_port.h"
#include "wire/frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace kestrane;

struct OpenLine {
    int number;       // the port's number, 1..256
    std::string name; // what the port stands for (port_path.h), opened again when lost
    int baud;
    std::unique_ptr<SerialPort> port; // none while the line is lost
    std::string label;                // "COM2 (/dev/pts/3)" for error texts
    Timeouts timeouts;
    // While the line is lost: since when, and the reopens tried since.
    Clock::time_point lostAt{};
    int reopenAttempts = 0;
    int losses = 0; // lines lost so far, for the trace to see one go
};

// Null means that no port is open. It is set only at the end of a successful initializePort and
// reset at the start of the next one or by UnInitializePort. Nothing here locks it, so the rule of
// one call at a time, from one thread, protects it.
std::unique_ptr<OpenLine> g_line;
// Wraps from 255 to 0. Opening a port does not restart it, so the first request after a reopen
// does not reuse the tag of the last one before it, and a late reply to that one is passed over.
std::uint8_t g_nextTag = 1;

// One call at a time is the contract; a caller that breaks it (two threads
// at once) gets its calls one after the other instead of a torn line, last
// error or trace. Taken once per call, it costs nothing beside the line's
// I/O; never held across anything but the call itself.
std::mutex g_oneCallAtATime;

std::string portLabel(int port, const std::string &path) {
    return "COM" + std::to_string(port) + " (" + path + ")";
}

// Stores the error and hands back the same number, so that a failing open can return this call
// directly and the result always agrees with what IsError reports.
int32_t failOpen(int32_t number, const std::string &text) {
    setLastError(number, text);
    return number;
}

// " (dozwolone od <lowest> do <highest>)": the range a refused argument must lie in.
std::string allowedRange(int lowest, int highest) {
    return " (dozwolone od " + std::to_string(lowest) + " do " + std::to_string(highest) + ")";
}

int32_t failSequence(int32_t result, const std::string &text) {
    setLastError(result, text);
    return result;
}

int32_t initializePort(int32_t Port, int32_t Baud, int32_t TimeoutA, int32_t TimeoutB) {
    // Open while open: the old line goes first, so that the same device can be
    // taken again with the new settings.
    g_line.reset();

    if (Port < kFirstPort || Port > kLastPort) {
        return failOpen(KESTRANE_OPEN_BAD_PORT, "Niepoprawny numer portu: " + std::to_string(Port) +
                                                    allowedRange(kFirstPort, kLastPort));
    }
    const std::string path = devicePathForPort(Port);
    const std::string label = portLabel(Port, path);
    if (!isSupportedSpeed(Baud)) {
        return failOpen(KESTRANE_OPEN_BAD_SPEED, "Port " + label +
                                                     ": nieobsługiwana prędkość transmisji " +
                                                     std::to_string(Baud) + " bodów");
    }
    const std::string timeouts =
        "(nadawanie " + std::to_string(TimeoutA) + " s, odbiór " + std::to_string(TimeoutB) + " s)";
    if (TimeoutA < 0 || TimeoutB < 0) {
        return failOpen(KESTRANE_OPEN_BAD_TIMEOUT,
                        "Port " + label + ": ujemny czas oczekiwania " + timeouts);
    }
    if (TimeoutA > KESTRANE_MAX_TIMEOUT || TimeoutB > KESTRANE_MAX_TIMEOUT) {
        return failOpen(KESTRANE_OPEN_TIMEOUT_TOO_LONG,
                        "Port " + label + ": za długi czas oczekiwania " + timeouts +
                            ", najwyżej " + std::to_string(KESTRANE_MAX_TIMEOUT) + " s");
    }

    // The open waits for nothing longer than the longer of its time-outs.
    const auto openDeadline = Clock::now() + std::chrono::seconds(std::max(TimeoutA, TimeoutB));
    OpenResult opened = openLine(path, Baud, openDeadline);
    if (!opened.port) {
        const OpenFailureReport report = describeOpenFailure(opened, Port, label);
        return failOpen(report.number, report.text);
    }

    g_line = std::make_unique<OpenLine>(OpenLine{Port, path, Baud,
                                                 watchedByTrace(std::move(opened.port)), label,
                                                 Timeouts{TimeoutA, TimeoutB}});
    clearLastError();
    return 0;
}

// The open failure's text without the port it begins with: the lost line's
// text names the port already.
std::string_view withoutPort(std::string_view text, const std::string &label) {
    const std::string prefix = "Port " + label + ": ";
    if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
    return text;
}

// One try to open the lost line again, by started's transmit time-out. False,
// with the last error set, when it is still lost.
bool bringBack(OpenLine &line, Clock::time_point started) {
    const trace::CallStart reopenStart;
    const auto deadline = started + std::chrono::seconds(line.timeouts.transmitSeconds);
    OpenResult opened = openLine(line.name, line.baud, deadline);
    ++line.reopenAttempts;
    if (!opened.port) {
        const OpenFailureReport report =
            describeOpenFailure(opened, line.number, line.label, OpenAttempt::Reopen);
        setLastError(KESTRANE_IO_ERROR,
                     lostLineText(line.number, line.name, withoutPort(report.text, line.label)));
        return false;
    }
    line.port = watchedByTrace(std::move(opened.port));
    if (trace::on()) {
        trace::recordLineBack(reopenStart, line.number, line.name, line.reopenAttempts,
                              line.lostAt);
    }
    return true;
}

// The line failed: it goes at once, so that the device and its lock are free
// for whoever puts it back.
void loseLine(OpenLine &line) {
    line.port.reset();
    line.lostAt = Clock::now();
    line.reopenAttempts = 0;
    ++line.losses;
}

int32_t runSequence(int32_t Sequence, int32_t Mode, int32_t ParamLength, unsigned char *Answer,
                    const unsigned char *Params) {
    if (!g_line) {
        return failSequence(KESTRANE_PORT_NOT_OPEN,
                            "Port nie jest otwarty (sekwencja " + std::to_string(Sequence) + ")");
    }
    if (ParamLength < 0 || ParamLength > KESTRANE_BLOCK_SIZE) {
        return failSequence(KESTRANE_BAD_ARGUMENT,
                            "Niepoprawna długość parametrów: " + std::to_string(ParamLength) +
                                allowedRange(0, KESTRANE_BLOCK_SIZE));
    }
    if (Sequence < 0 || Sequence > wire::kMaxSequence) {
        return failSequence(KESTRANE_BAD_ARGUMENT,
                            "Niepoprawny numer sekwencji: " + std::to_string(Sequence) +
                                allowedRange(0, wire::kMaxSequence));
    }
    if (Mode < 0 || Mode > wire::kMaxMode) {
        return failSequence(KESTRANE_BAD_ARGUMENT,
                            "Niepoprawny tryb sekwencji " + std::to_string(Sequence) + ": " +
                                std::to_string(Mode) + allowedRange(0, wire::kMaxMode));
    }
    if (Answer == nullptr || (Params == nullptr && ParamLength > 0)) {
        return failSequence(KESTRANE_BAD_ARGUMENT,
                            Answer == nullptr ? "Brak bloku odpowiedzi" : "Brak bloku parametrów");
    }

    OpenLine &line = *g_line;
    const Clock::time_point started = Clock::now();
    if (!line.port && !bringBack(line, started)) {
        return KESTRANE_IO_ERROR;
    }
    const SequenceRequest request{g_nextTag++,
                                  static_cast<std::uint8_t>(Sequence),
                                  static_cast<std::uint8_t>(Mode),
                                  {Params, static_cast<std::size_t>(ParamLength)}};
    const ExchangeOutcome outcome = exchangeSequence(
        *line.port, request, line.timeouts, started,
        std::span<std::uint8_t, KESTRANE_BLOCK_SIZE>(Answer, KESTRANE_BLOCK_SIZE), line.label);
    if (outcome.result == KESTRANE_IO_ERROR) {
        loseLine(line);
    }
    if (outcome.result != KESTRANE_OK) {
        return failSequence(outcome.result, outcome.message);
    }
    clearLastError();
    return KESTRANE_OK;
}

std::optional<int> openPortNumber() {
    return g_line ? std::optional<int>(g_line->number) : std::nullopt;
}

} // namespace

// Each function takes the one-call lock, does its work in its own function
// above and, with a trace being written (trace.h), records the call and its
// result.
extern "C" {

KESTRANE_API int32_t iInitializePort(int32_t Port, int32_t Baud, int32_t TimeoutA,
                                     int32_t TimeoutB) {
    const std::lock_guard lock(g_oneCallAtATime);
    const trace::CallStart start;
    const int32_t result = initializePort(Port, Baud, TimeoutA, TimeoutB);
    if (trace::on()) {
        const bool numbered = Port >= kFirstPort && Port <= kLastPort;
        trace::recordOpen(start, Port, numbered ? devicePathForPort(Port) : std::string(), Baud,
                          TimeoutA, TimeoutB, result);
    }
    return result;
}

KESTRANE_API int32_t UnInitializePort(void) {
    const std::lock_guard lock(g_oneCallAtATime);
    const trace::CallStart start;
    const std::optional<int> port = openPortNumber();
    g_line.reset();
    clearLastError();
    if (trace::on()) {
        trace::recordClose(start, port);
    }
    return 0;
}

KESTRANE_API int32_t IsError(char **Message, int32_t *ErrorNumber) {
    const std::lock_guard lock(g_oneCallAtATime);
    if (ErrorNumber != nullptr) {
        *ErrorNumber = lastErrorNumber();
    }
    if (Message != nullptr && *Message != nullptr) {
        const std::string &text = lastErrorText(); // leaves room for the NUL
        std::memcpy(*Message, text.data(), text.size());
        (*Message)[text.size()] = '\0';
    }
    return 0;
}

KESTRANE_API int32_t RSSequence(int32_t Sequence, int32_t Mode, int32_t ParamLength,
                                unsigned char *Answer, const unsigned char *Params) {
    const std::lock_guard lock(g_oneCallAtATime);
    // The status-byte test calls this thousands of times a second: without a
    // trace, not even the clocks are read.
    if (!trace::on()) {
        return runSequence(Sequence, Mode, ParamLength, Answer, Params);
    }
    const trace::CallStart start;
    trace::beginExchange();
    const int lossesBefore = g_line ? g_line->losses : 0;
    const int32_t result = runSequence(Sequence, Mode, ParamLength, Answer, Params);
    trace::recordExchange(start, openPortNumber(), Sequence, Mode, result);
    if (g_line && g_line->losses != lossesBefore) {
        trace::recordLineLost(g_line->number, g_line->name);
    }
    return result;
}

} // extern "C"
