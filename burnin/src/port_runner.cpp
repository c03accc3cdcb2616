/*
 * Starts one child process per port, each with a thread that feeds the child's output line by line
 * to its reader, while the calling thread draws progress and watches for a stop. Each child's
 * mutex guards what the two threads share: the reader and the ended flag. When every output has
 * closed, or the grace after a stop has run out, the threads are joined, the processes waited for,
 * and one report per port is added in the order of the ports. A child that sent no final report
 * still gets an entry, filled from the latest it did say.
 */
#include "port_runner.h"

#include "child_lines.h"
#include "options.h"
#include "platform.h"
#include "progress_view.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace burnin {

namespace {

using Steady = std::chrono::steady_clock;

// One port's child and what it has said.
struct PortChild {
    explicit PortChild(int port) : reader(port) {}

    // Null when the start failed; startError then goes into the port's report.
    std::unique_ptr<platform::ChildProcess> process;
    std::string startError;
    std::mutex mutex;
    ChildLineReader reader;
    bool ended = false; // its output closed
    std::uint64_t badLines = 0;
    std::thread thread;
};

// Reads the child's lines until its output ends. A line past the bound is
// dropped to its end.
void readChild(PortChild &child) {
    std::string line;
    bool overlong = false;
    char buffer[4096];
    for (;;) {
        // The read is made without the mutex, so a quiet child does not hold up the drawing.
        const std::size_t got = child.process->read(buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                // From here to the newline further bytes are dropped, which bounds the memory a
                // line can take; the cut line is counted as bad and not given to the reader.
                if (line.size() < kMaxLineBytes) {
                    line += c;
                } else {
                    overlong = true;
                }
                continue;
            }
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Held for one line at a time, so the drawing thread can get in between lines.
            std::lock_guard lock(child.mutex);
            if (overlong || !child.reader.take(line)) {
                ++child.badLines;
            }
            line.clear();
            overlong = false;
        }
    }
    // Bytes after the last newline are not handed on: a line cut off by the child's end is no
    // whole line.
    std::lock_guard lock(child.mutex);
    child.ended = true;
}

} // namespace

void runPorts(Report &report) {
    const RunOptions &options = report.options;
    report.startedAt = Clock::now();
    // Taken once before the loop, so every child is given the same start, however late it is
    // launched itself.
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(report.startedAt.time_since_epoch())
            .count();
    // Elapsed time is measured on the steady clock, which a change of the system time does not
    // move.
    const Steady::time_point steadyStart = Steady::now();

    // Each child lives on the heap because its thread holds a reference to it, which must stay
    // valid while the vector grows.
    std::vector<std::unique_ptr<PortChild>> children;
    for (int port : options.ports) {
        auto child = std::make_unique<PortChild>(port);
        child->process = platform::ChildProcess::start(portRunArguments(options, port, startMs),
                                                       child->startError);
        if (child->process) {
            child->thread = std::thread(readChild, std::ref(*child));
        } else {
            // No thread will set this for a child that did not start, and without it the loop
            // below would never end.
            child->ended = true;
        }
        children.push_back(std::move(child));
    }

    const bool live = platform::liveTerminal();
    ProgressView view(options.ports, live, live ? platform::terminalColumns() : 0,
                      options.durationSeconds, options.requests);
    // Copies the counts under each child's lock, in the order of options.ports, which the view
    // relies on.
    const auto progressNow = [&] {
        std::vector<Progress> all;
        for (auto &child : children) {
            std::lock_guard lock(child->mutex);
            all.push_back(child->reader.progress());
        }
        return all;
    };
    const auto allEnded = [&] {
        for (auto &child : children) {
            std::lock_guard lock(child->mutex);
            if (!child->ended) {
                return false;
            }
        }
        return true;
    };
    // After a stop: a request in flight may take both time-outs, a receipt
    // five requests; then a child that has not reported is ended.
    const auto grace = std::chrono::seconds(10 * options.timeoutSeconds + 5);
    std::optional<Steady::time_point> stopAskedAt;
    while (!allEnded()) {
        // Children are asked once, on the first pass that sees the stop; that moment also starts
        // the grace.
        if (!stopAskedAt && platform::stopRequested()) {
            stopAskedAt = Steady::now();
            for (auto &child : children) {
                if (child->process) {
                    child->process->askToStop();
                }
            }
        }
        // With a time-out of 3 s the grace is 10 * 3 + 5 = 35 s. After the kill the joins below
        // rely on the children's outputs closing.
        if (stopAskedAt && Steady::now() - *stopAskedAt > grace) {
            for (auto &child : children) {
                if (child->process) {
                    child->process->kill();
                }
            }
            break;
        }
        view.update(progressNow(), Steady::now() - steadyStart);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The thread goes first: it reads through process and takes in the last lines. A thread still
    // joinable when its PortChild is destroyed would terminate the program.
    for (auto &child : children) {
        if (child->thread.joinable()) {
            child->thread.join();
        }
        if (child->process) {
            child->process->wait();
        }
    }
    // Forced, and after the joins, so the last lines shown hold the final counts whatever the
    // interval.
    view.update(progressNow(), Steady::now() - steadyStart, true);
    report.endedAt = Clock::now();
    if (platform::stopRequested()) {
        report.interrupted = true;
        report.interruptedBy = platform::stopSignalName();
    }

    for (auto &child : children) {
        std::lock_guard lock(child->mutex);
        if (child->reader.complete()) {
            report.ports.push_back(child->reader.report());
            continue;
        }
        // No last report: the latest whole one it sent (or what its progress
        // said), and why.
        PortReport port = child->reader.report();
        if (!child->reader.hasReport()) {
            const Progress &p = child->reader.progress();
            port.requests = p.requests;
            port.positive = p.positive;
            port.transmitTimeouts = p.transmitTimeouts;
            port.receiveTimeouts = p.receiveTimeouts;
            port.badAnswers = p.badAnswers;
            port.naks = p.naks;
            port.otherErrors = p.otherErrors;
            port.negative = p.negative();
            port.receiptsPrinted = p.receiptsPrinted;
            port.receiptsFailed = p.receiptsFailed;
        }
        // Overwrites the result a partial report may hold, so the port shows as one without a
        // final report.
        port.openResult = -1;
        port.openError =
            child->process ? "proces portu zakończył się bez raportu końcowego" : child->startError;
        report.ports.push_back(std::move(port));
    }
}

} // namespace burnin
