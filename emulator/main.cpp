// printer-emulator: plays the fiscal printer at the far end of a serial line,
// or of a TCP connection.
#include "command_line.h"
#include "control_channel.h"
#include "emulator/printer_model.h"
#include "emulator/replay_responder.h"
#include "emulator/responder.h"
#include "emulator_line.h"
#include "line_loop.h"
#include "listening_line.h"
#include "options.h"
#include "paper_writer.h"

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

int main(int argc, char **argv) {
    CommandLine arguments(argc, argv);
    auto options = parseOptions(arguments.argc(), arguments.argv());
    if (!options) {
        return 2;
    }
    std::optional<ReplayResponder> replay;
    if (!loadReplayAsked(*options, replay)) {
        return 1;
    }
    const auto line = openLine(*options);
    if (!line) {
        return 1;
    }

    // The paper: standard output, never waited on.
    PaperWriter paper;
    PrinterModel model(paper.stream());
    Responder printer(model, options->faults);
    LineResponder &responder = replay ? static_cast<LineResponder &>(*replay) : printer;
    responder.setSilent(options->faults.silent);
    // The control channel changes the printer; a replay answers as its trace
    // says and takes no commands.
    std::unique_ptr<ControlChannel> control;
    if (!replay) {
        control = openControl(*options, model, printer, paper);
        if (!control) {
            return 1;
        }
    }

    installSignalHandlers();
    paper.stream() << line->name() << std::endl;
    std::vector<SideChannel *> sides{&paper};
    if (control) {
        sides.push_back(control.get());
    }
    const int status = runLine(*line, responder, options->line, sides);

    paper.watchUnprinted(nullptr);
    control.reset(); // removes the socket
    paper.finish();
    reportEnd(paper, responder, replay);
    awaitOutsideRequestHandlers();
    return status;
}
