// parag-burnin: the status-byte test for hours on one port or a rack of
// them, without the window, and a report to attach to the service ticket.
// docs/burnin.md describes the options, the exit statuses and the report.
#include "options.h"
#include "platform.h"
#include "port_run.h"
#include "port_runner.h"
#include "report_files.h"
#include "trace_report.h"
#include "utf8_path.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Exit statuses.
constexpr int kPassed = 0;
// The run went to its end and the report was written, but a port failed. A child also exits with
// 1, from runPort, when its output could not be flushed.
constexpr int kPortFailed = 1;
// Covers more than bad options: a trace that cannot be read and a report directory that cannot be
// prepared end with it too.
constexpr int kUsage = 2;
constexpr int kReportNotWritten = 3;
constexpr int kInterrupted = 4;

constexpr const char *kUsageText =
    "użycie: parag-burnin [--baud B] [--timeout S] (--duration D | --requests N)"
    " [--receipt-every D] [--fail-above RATE] --report KATALOG PORT...\n"
    "        parag-burnin --from-trace ŚLAD [--fail-above RATE] --report KATALOG\n";

// Prints to stderr and hands back the exit status, so main can leave with a single return.
int usage(const std::string &reason) {
    std::fprintf(stderr, "parag-burnin: %s\n", reason.c_str());
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Common end of a live run and of a trace. The verdicts are settled first, then the files are
// written; if writing fails, no verdict is printed and status 3 hides any failed port.
int finish(burnin::Report &report) {
    burnin::judge(report);
    std::string error;
    if (!burnin::writeReportFiles(report, burnin::pathFromUtf8(report.options.reportDirectory),
                                  error)) {
        std::fprintf(stderr, "parag-burnin: %s\n", error.c_str());
        return kReportNotWritten;
    }
    for (const burnin::PortReport &port : report.ports) {
        std::printf("COM%d (%s): %s%s%s\n", port.port, port.device.c_str(),
                    port.verdict == burnin::Verdict::Passed ? "zaliczony" : "NIEZALICZONY",
                    port.verdictReason.empty() ? "" : ": ", port.verdictReason.c_str());
    }
    std::printf("raport: %s\n", report.options.reportDirectory.c_str());
    // Interruption outranks the verdicts: a run stopped by Ctrl+C exits with 4 even if a port has
    // failed, though the lines above have already shown that port.
    if (report.interrupted) {
        std::printf("przerwano (%s): raport z tego, co zrobiono\n", report.interruptedBy.c_str());
        return kInterrupted;
    }
    return report.anyFailed() ? kPortFailed : kPassed;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args = burnin::platform::commandLineArguments(argc, argv);
    // Help counts only as the sole argument and goes to stdout with status 0; next to other
    // options it is left to the parser.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsageText, stdout);
        return kPassed;
    }
    const burnin::Command command = burnin::parseCommandLine(args);
    if (const auto *error = std::get_if<burnin::UsageError>(&command)) {
        return usage(error->reason);
    }
    // Must come before any report is set up: a child only runs its port and writes to its pipe,
    // and the report directory belongs to the runner.
    if (const auto *child = std::get_if<burnin::PortRunCommand>(&command)) {
        return burnin::runPort(child->options);
    }

    burnin::Report report;
    report.toolVersion = PARAG_VERSION;
    std::string error;
    if (const auto *trace = std::get_if<burnin::TraceCommand>(&command)) {
        report.options = trace->options;
        report.source = burnin::Source::Trace;
        // A FIFO or a device would keep the open waiting for a writer that
        // may never come: only a regular file is read.
        const std::filesystem::path tracePath = burnin::pathFromUtf8(report.options.fromTrace);
        // With an error code, status() does not throw. A missing file is let through on purpose,
        // so that the failed open below gives the clearer message. Links are followed, so a link
        // to a regular file is accepted.
        std::error_code code;
        const auto type = std::filesystem::status(tracePath, code).type();
        if (type != std::filesystem::file_type::regular &&
            type != std::filesystem::file_type::not_found) {
            return usage("ślad " + report.options.fromTrace + " nie jest zwykłym plikiem");
        }
        std::ifstream in(tracePath, std::ios::binary);
        if (!in) {
            return usage("nie można otworzyć śladu " + report.options.fromTrace);
        }
        std::uint64_t skipped = 0;
        // The trace is read into a copy that already carries the options and the source; finish()
        // gets this copy, not report.
        burnin::Report read = report;
        if (!burnin::readTraceReport(in, read, skipped, error)) {
            return usage(report.options.fromTrace + ": " + error);
        }
        // Done only after the trace has been read, so a bad trace ends the program before the
        // report directory is touched.
        if (!burnin::prepareReportDirectory(burnin::pathFromUtf8(report.options.reportDirectory),
                                            error)) {
            return usage(error);
        }
        // Unreadable lines bring a warning on stderr but leave the exit status alone.
        if (skipped != 0) {
            std::fprintf(stderr, "parag-burnin: %s: pominięto %llu nieczytelnych wierszy\n",
                         report.options.fromTrace.c_str(),
                         static_cast<unsigned long long>(skipped));
        }
        return finish(read);
    }
    report.options = std::get<burnin::RunCommand>(command).options;
    if (!burnin::prepareReportDirectory(burnin::pathFromUtf8(report.options.reportDirectory),
                                        error)) {
        return usage(error);
    }
    // From here a stop signal only sets a flag, so the run can wind down and still reach finish().
    // Before this point Ctrl+C ends the program in the default way.
    burnin::platform::catchStopSignals();
    burnin::runPorts(report);
    return finish(report);
}
