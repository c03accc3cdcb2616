/*
 * Runs one port in a child process: opens it, sends status requests one after another, prints
 * receipts when they fall due, and gathers each result in a PortReport. Progress and whole reports
 * go to stdout as lines for the runner, and the last of them are followed by a closing line. A
 * watcher thread on stdin and the stop signals set flags that the loop checks between requests, so
 * a stop waits for the request in progress. Failure to open the port skips the loop but still
 * yields a report.
 */
#include "port_run.h"

#include "block_mode_receipt.h"
#include "child_lines.h"
#include "platform.h"

#include "kestrane.h"
#include "printer/commands.h"
#include "text/cp1250.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace burnin {

namespace {

using Steady = std::chrono::steady_clock;

// Progress this often: the live display's pace; the whole report less
// often, for the runner to keep should this process die.
constexpr std::chrono::milliseconds kProgressEvery{250};
constexpr std::chrono::seconds kReportEvery{5};

// Set by the stdin watcher and read by the request loop, which run on different threads.
std::atomic<bool> g_stopAsked{false};

bool writeLine(const std::string &line) {
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
           std::fputc('\n', stdout) != EOF;
}

// The library's last error, in UTF-8.
std::string lastError(int &number) {
    // The library gets a pointer to the buffer pointer. The last byte is zeroed afterwards, so the
    // text ends within the block whatever was written.
    std::array<char, KESTRANE_BLOCK_SIZE> text{};
    char *block = text.data();
    std::int32_t errorNumber = 0;
    IsError(&block, &errorNumber);
    text.back() = '\0';
    number = errorNumber;
    return cp1250::toUtf8(text.data());
}

std::string deviceOf(int port) {
    const std::string name = "KESTRANE_COM" + std::to_string(port);
    const char *mapped = std::getenv(name.c_str());
    // A variable that is set but empty counts as not set.
    return mapped && *mapped ? std::string(mapped) : platform::defaultDevice(port);
}

} // namespace

int runPort(const PortRunOptions &options) {
    platform::prepareChildOutput();
    platform::catchStopSignals();
    // The runner closes our standard input to stop us; so does its end.
    std::thread([] {
        platform::waitForInputEnd();
        g_stopAsked = true;
    }).detach();

    const auto wallStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // How late this child began after the run's start: start 1000000 and now 1000040 give 40. A
    // wall clock that was set back gives 0, not a negative offset. From here on only the steady
    // clock is added, so later clock changes do not bend the times.
    const std::int64_t startOffset = std::max<std::int64_t>(0, wallStart - options.startMs);
    const Steady::time_point steadyStart = Steady::now();
    const auto offsetNow = [&] {
        return startOffset +
               std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - steadyStart)
                   .count();
    };

    PortReport report;
    report.port = options.port;
    report.device = deviceOf(options.port);
    report.openResult =
        iInitializePort(options.port, options.baud, options.timeoutSeconds, options.timeoutSeconds);
    // The error text is fetched at once, before another library call can replace it.
    if (report.openResult != 0) {
        int number = 0;
        report.openError = lastError(number);
    } else {
        std::array<unsigned char, KESTRANE_BLOCK_SIZE> params{};
        std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
        // Starts at 0, so with receipts on, the first one is printed before the first status
        // request.
        std::int64_t nextReceipt = options.receiptEveryMs.value_or(0);
        Steady::time_point lastProgress = Steady::now();
        // The first whole report goes with the first progress.
        Steady::time_point lastReport = lastProgress - kReportEvery;
        const auto &status = printer::kStatusRequest;
        for (;;) {
            if (g_stopAsked || platform::stopRequested()) {
                break;
            }
            if (options.requests && report.requests >= *options.requests) {
                break;
            }
            // Measured from the shared start, so a child that began 40 ms late runs 40 ms less and
            // all ports end together.
            if (options.durationMs && offsetNow() >= *options.durationMs) {
                break;
            }
            if (options.receiptEveryMs && *options.receiptEveryMs > 0 &&
                offsetNow() >= nextReceipt) {
                report.addReceipt(printBlockModeReceipt(), offsetNow());
                // Skips the receipts that were missed instead of printing them in a burst. With
                // one every 60000 ms, due at 60000 and finished at 185000, the next is due at
                // 240000.
                while (nextReceipt <= offsetNow()) {
                    nextReceipt += *options.receiptEveryMs;
                }
            }
            params.fill(0);
            const Steady::time_point begin = Steady::now();
            // Only the low byte of the library's result is kept; it is what the report counts and
            // what is tested for an error below.
            const int result = RSSequence(status.number, status.mode, status.paramLength,
                                          answer.data(), params.data()) &
                               0xFF;
            const Steady::time_point end = Steady::now();
            const auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(end - begin).count();
            report.addResult(result, static_cast<std::uint64_t>(micros),
                             answer[printer::status_answer::kStatusByte], offsetNow());
            if (result != 0) {
                report.lastError = lastError(report.lastErrorNumber);
            }
            // Checked only after a request, so a slow answer delays progress too. Measuring from
            // end keeps output out of the request's own time.
            if (end - lastProgress >= kProgressEvery) {
                lastProgress = end;
                bool written = writeLine(progressLine(progressOf(report)));
                if (end - lastReport >= kReportEvery) {
                    lastReport = end;
                    for (const std::string &line : reportLines(report)) {
                        written = written && writeLine(line);
                    }
                }
                // A pipe is buffered in full, so without the flush the lines would arrive late. A
                // failed write is how a vanished runner is noticed.
                if (!written || std::fflush(stdout) != 0) {
                    break; // the runner has gone
                }
            }
        }
        UnInitializePort();
    }
    // Sent however the loop ended, and also when the port did not open, so the runner gets final
    // figures newer than the last periodic report.
    writeLine(progressLine(progressOf(report)));
    for (const std::string &line : reportLines(report)) {
        writeLine(line);
    }
    // Comes last, so a reader that has this line has the whole report before it.
    writeLine(std::string(kDoneLine));
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace burnin
