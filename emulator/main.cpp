// printer-emulator: plays the fiscal printer at the far end of a serial line,
// or of a TCP connection.
#include "bench_session.h"
#include "command_line.h"
#include "control_channel.h"
#include "emulator/fiscal_memory.h"
#include "emulator/printer_model.h"
#include "emulator/replay_responder.h"
#include "emulator/responder.h"
#include "emulator_line.h"
#include "line_loop.h"
#include "listening_line.h"
#include "options.h"
#include "paper_writer.h"
#include "scenario_runner.h"
#include "state_file.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace emulator;

// The trace to play, when --replay asks for one; false when it cannot be read
// (the reason is on stderr).
bool loadReplayAsked(const Options &options, std::optional<ReplayResponder> &replay) {
    if (!options.replayPath.empty()) {
        replay = loadReplay(options.replayPath, options.replaySpeed);
        return replay.has_value();
    }
    return true;
}

// The line the options ask for: a TCP port, a tty or a new pseudo-terminal.
// Nothing, with the reason on stderr, when it cannot be had.
std::unique_ptr<LineEnd> openLine(const Options &options) {
    if (options.listen) {
        return ListeningLine::open(*options.listen);
    }
    return EmulatorLine::open(options);
}

// The control channel of a printer that takes commands; it is told what
// standard output could not print. Nothing, with the reason on stderr, when
// it cannot be opened.
std::unique_ptr<ControlChannel> openControl(Options &options, PrinterModel &model,
                                            Responder &printer, PaperWriter &paper) {
    std::string error;
    auto control =
        ControlChannel::open(options.controlPath, true, model, printer, options.line, error);
    if (!control) {
        std::fprintf(stderr, "printer-emulator: control channel %s\n", error.c_str());
        return nullptr;
    }
    paper.watchUnprinted([channel = control.get()](std::uint64_t printouts) {
        channel->reportUnprinted(printouts);
    });
    return control;
}

// What the emulator says as it ends: its tally, what standard output did not
// take, and how the replay went.
void reportEnd(const PaperWriter &paper, const LineResponder &responder,
               const std::optional<ReplayResponder> &replay) {
    printTally(responder.tally());
    if (paper.unprintedPrintouts() > 0) {
        std::fprintf(stderr,
                     "printer-emulator: not printed: %llu printouts (%llu bytes) that "
                     "standard output did not take\n",
                     static_cast<unsigned long long>(paper.unprintedPrintouts()),
                     static_cast<unsigned long long>(paper.unprintedBytes()));
    }
    if (replay) {
        std::fprintf(stderr, "printer-emulator: %s\n", replay->summary().c_str());
    }
}

} // namespace

// The fiscal memory --state FILE keeps: nothing (a new printer) when FILE is
// not there yet; false, with the reason said, when it cannot be taken.
bool loadStateAsked(const Options &options, std::optional<FiscalMemory> &memory) {
    if (options.statePath.empty()) {
        return true;
    }
    std::string text;
    std::string error;
    switch (readStateFile(options.statePath, kMaxFiscalMemoryBytes, text, error)) {
    case StateRead::Missing:
        return true;
    case StateRead::Refused:
        std::fprintf(stderr, "printer-emulator: --state %s\n", error.c_str());
        return false;
    case StateRead::Read:
        break;
    }
    memory = parseFiscalMemory(text, error);
    if (!memory) {
        std::fprintf(stderr,
                     "printer-emulator: --state %s: %s; not taken (move it away to start "
                     "a new printer)\n",
                     options.statePath.c_str(), error.c_str());
        return false;
    }
    return true;
}

// After every change the printer carries out, before it answers: a state
// that cannot be written is said on standard error each time, and the
// printer holds it as a fault of its memory (the control channel tells it).
void keepState(const std::string &path, PrinterModel &model) {
    if (path.empty()) {
        return;
    }
    model.watchMemory([&path, &model] {
        std::string error;
        if (!replaceStateFile(path, formatFiscalMemory(model.memory()), error)) {
            std::fprintf(stderr, "printer-emulator: --state %s: not saved\n", error.c_str());
            return "--state " + error;
        }
        if (!model.memoryFault().empty()) {
            std::fprintf(stderr, "printer-emulator: --state %s: saved again\n", path.c_str());
        }
        return std::string();
    });
}

int main(int argc, char **argv) {
    CommandLine arguments(argc, argv);
    auto options = parseOptions(arguments.argc(), arguments.argv());
    if (!options) {
        return 2;
    }
    std::unique_ptr<BenchSession> bench;
    if (options->bench) {
        bench = BenchSession::begin();
        if (!bench) {
            return 1;
        }
    }
    // What ends the program before the loop: told in a box when there is no
    // console to read it on.
    const auto failed = [&bench] {
        if (bench) {
            bench->tellFailure();
        }
        return 1;
    };
    std::optional<ReplayResponder> replay;
    if (!loadReplayAsked(*options, replay)) {
        return 1;
    }
    std::optional<FiscalMemory> memory;
    if (!loadStateAsked(*options, memory)) {
        return 1;
    }

    // The paper: standard output, never waited on.
    PaperWriter paper;
    PrinterModel model(paper.stream());
    if (memory) {
        model.restore(*memory);
    }
    keepState(options->statePath, model);
    Responder printer(model, options->faults);
    // A scenario that cannot be read stops the emulator before it serves.
    // Without --scenario, the control channel may load one.
    std::optional<ScenarioRunner> scenario;
    if (options->replayPath.empty()) {
        scenario.emplace(model, printer, options->line);
    }
    if (!options->scenarioPath.empty()) {
        std::string error;
        if (!scenario->load(options->scenarioPath, error)) {
            std::fprintf(stderr, "printer-emulator: %s\n", error.c_str());
            return 2;
        }
    }
    const auto line = openLine(*options);
    if (!line) {
        return failed();
    }
    if (bench) {
        options->controlPath = BenchSession::controlNameFor(line->name());
    }
    LineResponder &responder = replay ? static_cast<LineResponder &>(*replay) : printer;
    responder.setSilent(options->faults.silent);
    // The control channel changes the printer; a replay answers as its trace
    // says and takes no commands.
    std::unique_ptr<ControlChannel> control;
    if (!replay) {
        control = openControl(*options, model, printer, paper);
        if (!control) {
            return failed();
        }
        control->serveScenario(&*scenario);
    }

    installSignalHandlers();
    paper.stream() << line->name() << std::endl;
    if (bench && !bench->start(line->name(), options->controlPath)) {
        return failed();
    }
    std::vector<SideChannel *> sides{&paper};
    if (control) {
        sides.push_back(control.get());
    }
    if (scenario) {
        sides.push_back(&*scenario);
    }
    const int status = runLine(*line, responder, options->line, sides);

    paper.watchUnprinted(nullptr);
    bench.reset(); // ends the panel before its pipe goes
    if (control) {
        control->serveScenario(nullptr);
    }
    control.reset(); // removes the socket
    paper.finish();
    reportEnd(paper, responder, replay);
    awaitOutsideRequestHandlers();
    return status;
}
