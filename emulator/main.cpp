// printer-emulator: plays the fiscal printer at the far end of a serial line.
#include "emulator/control_channel.h"
#include "emulator/line_loop.h"
#include "emulator/options.h"
#include "emulator/paper_writer.h"
#include "emulator/printer_model.h"
#include "emulator/replay_responder.h"
#include "emulator/responder.h"
#include "protocol/line_speeds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Sets both directions of fd to raw bytes at speed; on failure errno still holds the reason, which
// main prints.
bool makeRaw(int fd, speed_t speed) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    // CLOCAL makes the driver ignore the modem control lines, so a missing carrier cannot hang up
    // the line; CREAD lets bytes be received.
    tio.c_cflag |= CLOCAL | CREAD;
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

int main(int argc, char **argv) {
    auto options = emulator::parseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    // The trace is loaded before the line is opened or the link made, so an unusable trace ends
    // the program with nothing to undo.
    std::optional<emulator::ReplayResponder> replay;
    if (!options->replayPath.empty()) {
        replay = emulator::loadReplay(options->replayPath, options->replaySpeed);
        if (!replay) {
            return 1;
        }
    }

    int lineFd = -1;
    int slaveFd = -1; // held open so the pseudo-terminal lives between the library's opens
    std::string devicePath;
    if (!options->devicePath.empty()) {
        devicePath = options->devicePath;
        // O_NONBLOCK also keeps the open itself from waiting for a carrier, and O_NOCTTY keeps the
        // tty from becoming the controlling terminal.
        lineFd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (lineFd < 0) {
            std::fprintf(stderr, "printer-emulator: %s: %s\n", devicePath.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // The same lock as the printer-link library takes: one program on
        // the line, and the kernel frees it whenever the holder ends.
        if (::flock(lineFd, LOCK_EX | LOCK_NB) != 0) {
            // Only EWOULDBLOCK means that someone else holds the lock; other errors say that
            // locking itself failed.
            if (errno == EWOULDBLOCK) {
                std::fprintf(stderr,
                             "printer-emulator: %s: the port is in use by another program\n",
                             devicePath.c_str());
            } else {
                std::fprintf(stderr, "printer-emulator: %s: cannot lock the port: %s\n",
                             devicePath.c_str(), std::strerror(errno));
            }
            return 1;
        }
        // parseOptions took only speeds of the table.
        if (!makeRaw(lineFd, *line_speeds::codeFor(options->deviceBaud))) {
            std::fprintf(stderr, "printer-emulator: %s: cannot set %d baud: %s\n",
                         devicePath.c_str(), options->deviceBaud, std::strerror(errno));
            return 1;
        }
    } else {
        lineFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (lineFd < 0 || ::grantpt(lineFd) != 0 || ::unlockpt(lineFd) != 0) {
            std::perror("printer-emulator: pseudo-terminal");
            return 1;
        }
        // ptsname may return a buffer that a later call overwrites, so the name is copied into a
        // string.
        devicePath = ::ptsname(lineFd);
        slaveFd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveFd >= 0) {
            // Raw mode keeps the pseudo-terminal from echoing or translating binary bytes. The
            // speed is nominal here, as a pseudo-terminal does not slow its bytes.
            makeRaw(slaveFd, B9600);
        }
    }

    if (!options->linkPath.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so a leftover link is replaced even when its target has
        // gone. Anything else at the path stays, and symlink then fails with EEXIST.
        if (::lstat(options->linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            ::unlink(options->linkPath.c_str());
        }
        if (::symlink(devicePath.c_str(), options->linkPath.c_str()) != 0) {
            std::fprintf(stderr, "printer-emulator: link %s: %s\n", options->linkPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // The paper: standard output, never waited on.
    emulator::PaperWriter paper(STDOUT_FILENO);
    // The model prints into paper's stream and printer works on the model, so the three are
    // declared in this order and destroyed in reverse.
    emulator::PrinterModel model(paper.stream());
    emulator::Responder printer(model, options->faults);
    emulator::LineResponder &responder =
        replay ? static_cast<emulator::LineResponder &>(*replay) : printer;
    // This holds for a replay too: --silent is not among the options checkReplay refuses.
    responder.setSilent(options->faults.silent);
    // The control channel changes the printer; a replay answers as its trace
    // says and takes no commands.
    std::unique_ptr<emulator::ControlChannel> control;
    // Opened even when controlPath is empty, since commands may also come from a terminal on
    // standard input.
    if (!replay) {
        std::string controlError;
        control = emulator::ControlChannel::open(options->controlPath, true, model, printer,
                                                 options->line, controlError);
        if (!control) {
            std::fprintf(stderr, "printer-emulator: control channel %s\n", controlError.c_str());
            // This return skips the cleanup at the end of main, so the link is removed here.
            if (!options->linkPath.empty()) {
                ::unlink(options->linkPath.c_str());
            }
            return 1;
        }
    }

    if (control) {
        paper.watchUnprinted(
            [&control](std::uint64_t printouts) { control->reportUnprinted(printouts); });
    }

    // The handlers are in place before the path is announced, so whoever reads the path may send
    // signals at once.
    emulator::installSignalHandlers();
    // The path goes through the paper as its first printout, and the flush in endl queues it ahead
    // of anything the model prints.
    paper.stream() << devicePath << std::endl;

    std::vector<emulator::SideChannel *> sides{&paper};
    if (control) {
        sides.push_back(control.get());
    }
    const int status = emulator::runLine(lineFd, responder, options->line, sides);
    // The watch calls through control, and finish below may still count lost printouts. It is
    // taken away before control is reset, or that call would go through a null pointer.
    paper.watchUnprinted(nullptr);
    control.reset(); // removes the socket

    // Finished before the report below, so the unprinted counts are final.
    paper.finish();
    emulator::printTally(responder.tally());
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
    if (!options->linkPath.empty()) {
        ::unlink(options->linkPath.c_str());
    }
    if (slaveFd >= 0) {
        ::close(slaveFd);
    }
    ::close(lineFd);
    return status;
}
