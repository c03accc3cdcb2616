// status-throughput: how fast the window's status-byte test runs against the
// printer emulator over a pseudo-terminal, next to a bare request/answer
// ping-pong of the same frames, and how close it comes to the line's own rate
// when the emulator paces its bytes at 9600 and 115200 baud. Also the CPU time
// per request and the peak memory after a short and a long run.
#include "BenchEmulator.h"
#include "LineFigures.h"

#include "kestrane.h"
#include "kestrane/src/reply_decoder.h"
#include "protocol/printer_commands.h"
#include "protocol/wire.h"
#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::uint64_t requests = 1'000'000;
    std::uint64_t checkpoint = 100'000;
    std::uint64_t rounds = 5;
    std::uint64_t roundRequests = 20'000;
    std::uint64_t paced9600 = 500;
    std::uint64_t paced115200 = 5'000;
    std::uint64_t faultRequests = 100'000;
};

void printUsage() {
    std::puts(
        "usage: status-throughput [--requests N] [--checkpoint N] [--bare N]\n"
        "                         [--paced-9600 N] [--paced-115200 N]\n"
        "  --requests N      requests of the unpaced window run (default 1000000)\n"
        "  --checkpoint N    request count of the first memory reading (default 100000)\n"
        "  --bare N          requests of the bare ping-pong (default 200000)\n"
        "  --paced-9600 N    requests of the run paced at 9600 baud (default 500, 0 skips)\n"
        "  --paced-115200 N  requests of the run paced at 115200 baud (default 5000, 0 skips)\n"
        "  --fault-requests N  least requests of the run under injected faults (default 100000,\n"
        "                    0 skips)");
}

bool parseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        std::uint64_t *target = nullptr;
        if (name == "--requests") {
            target = &options.requests;
        } else if (name == "--checkpoint") {
            target = &options.checkpoint;
        } else if (name == "--rounds") {
            target = &options.rounds;
        } else if (name == "--round-requests") {
            target = &options.roundRequests;
        } else if (name == "--paced-9600") {
            target = &options.paced9600;
        } else if (name == "--paced-115200") {
            target = &options.paced115200;
        } else if (name == "--fault-requests") {
            target = &options.faultRequests;
        }
        if (!target || i + 1 >= argc) {
            return false;
        }
        char *end = nullptr;
        *target = std::strtoull(argv[++i], &end, 10);
        if (!end || *end != '\0') {
            return false;
        }
    }
    return options.requests > 0 && options.rounds > 0 && options.roundRequests > 0;
}

void makeRaw(int fd) {
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
}

// The bare ping-pong: the status request's frame written, its reply read and
// decoded, nothing else.
double barePingPong(const std::string &slavePath, int masterFd, int paceBaud,
                    std::uint64_t requests) {
    BenchEmulator emulator(masterFd, paceBaud, {});
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    makeRaw(fd);
    constexpr printer::SequenceFormat status = printer::kStatusRequest;
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    std::array<std::uint8_t, wire::kMaxReplySize> chunk{};
    kestrane::ReplyDecoder decoder;
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < requests; ++i) {
        const auto tag = static_cast<std::uint8_t>(i % 255 + 1);
        const std::size_t length =
            wire::encodeRequest(tag, static_cast<std::uint8_t>(status.number),
                                static_cast<std::uint8_t>(status.mode), {}, frame);
        if (::write(fd, frame.data(), length) != static_cast<ssize_t>(length)) {
            break;
        }
        bool complete = false;
        while (!complete) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                std::fputs("bare ping-pong: no answer within 1 s\n", stderr);
                ::close(fd);
                return 0;
            }
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            for (ssize_t k = 0; k < got; ++k) {
                complete = complete || decoder.push(chunk[static_cast<std::size_t>(k)]) ==
                                           kestrane::ReplyDecoder::Status::Complete;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return static_cast<double>(requests) / seconds;
}

// The printer-link library's status requests in a plain loop: what the
// library costs on its own, for telling it from the window's share.
double libraryAlone(int masterFd, std::uint64_t requests) {
    BenchEmulator emulator(masterFd, 0, {});
    Parag::Block params{};
    Parag::Block answer{};
    constexpr printer::SequenceFormat status = printer::kStatusRequest;
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < requests; ++i) {
        RSSequence(status.number, status.mode, status.paramLength, answer.data(), params.data());
    }
    return static_cast<double>(requests) /
           std::chrono::duration<double>(Clock::now() - start).count();
}

struct WindowRun {
    std::uint64_t requests = 0;
    double seconds = 0;
    double windowCpuSeconds = 0;
    double processCpuSeconds = 0;
    MemoryFigures atCheckpoint;
    MemoryFigures atEnd;
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;

    double rate() const { return static_cast<double>(requests) / seconds; }
};

// One run of the window's status-byte test, stopped by the emulator side once
// it has answered `requests` requests.
WindowRun runWindow(TForm1 &form, int masterFd, int paceBaud, std::uint64_t requests,
                    std::uint64_t checkpoint) {
    WindowRun run;
    BenchEmulator emulator(masterFd, paceBaud, [&](std::uint64_t answered) {
        if (answered == checkpoint) {
            run.atCheckpoint = readMemoryFigures();
        }
        if (answered == requests) {
            QMetaObject::invokeMethod(
                &form, [&form] { form.Stop->trigger(); }, Qt::QueuedConnection);
        }
    });
    const double windowCpuBefore = threadCpuSeconds();
    const double processCpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    form.StartBajt->trigger();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.windowCpuSeconds = threadCpuSeconds() - windowCpuBefore;
    run.processCpuSeconds = processCpuSeconds() - processCpuBefore;
    run.atEnd = readMemoryFigures();
    run.requests = emulator.answered();
    run.requestBytes = emulator.requestBytes();
    run.replyBytes = emulator.replyBytes();
    return run;
}

void reportPaced(TForm1 &form, const std::string &slavePath, int masterFd, int baud,
                 std::uint64_t requests) {
    if (requests == 0) {
        return;
    }
    const WindowRun run = runWindow(form, masterFd, baud, requests, 0);
    const double lineRate = lineRequestRate(baud, run.requestBytes + run.replyBytes);
    std::printf("paced %6d baud: %8llu requests  line allows %9.1f req/s  test %9.1f req/s"
                "  ratio %.3f (goal >= 0.97)\n",
                baud, static_cast<unsigned long long>(run.requests), lineRate, run.rate(),
                run.rate() / lineRate);
    const double bareRate = barePingPong(slavePath, masterFd, baud, requests);
    std::printf(
        "                   bare ping-pong on the same paced line %9.1f req/s  ratio %.3f\n",
        bareRate, bareRate / lineRate);
}

// The soak under faults: NAKs, broken replies and noise at 2 % each, and
// unanswered requests at 0.02 %, since each of those costs the whole receive
// time-out (1 s). The run goes on until at least `requests` requests have
// been sent and stops at the next refresh of "nr testu" and "wyników
// pozytywnych", so that every counter of the window is exact; they are then
// checked against the emulator's tally. Returns whether all of them match.
bool reportFaultSoak(TForm1 &form, int masterFd, std::uint64_t requests) {
    if (requests == 0) {
        return true;
    }
    emulator::FaultOptions faults;
    faults.nakRate = 0.02;
    faults.silentRate = 0.0002;
    faults.corruptRate = 0.02;
    faults.garbageRate = 0.02;
    faults.seed = 3;
    const MemoryFigures before = readMemoryFigures();
    BenchEmulator emulator(masterFd, 0, {}, faults);
    bool stopAsked = false;
    const auto connection =
        QObject::connect(form.EditStatusOK, &QLineEdit::textChanged, &form, [&] {
            // The run's start clears the fields too; only a refresh counts.
            if (!stopAsked && emulator.answered() > 0 &&
                form.EditLicznik->text().toULongLong() >= requests) {
                stopAsked = true;
                QMetaObject::invokeMethod(
                    &form, [&form] { form.Stop->trigger(); }, Qt::QueuedConnection);
            }
        });
    const auto start = Clock::now();
    form.StartBajt->trigger();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QObject::disconnect(connection);
    const MemoryFigures after = readMemoryFigures();
    const emulator::Tally tally = emulator.tally();

    auto field = [](QLineEdit *edit) { return edit->text().toULongLong(); };
    struct Pair {
        const char *name;
        std::uint64_t bench;
        std::uint64_t emulator;
    };
    const Pair pairs[] = {
        {"nr testu / requests", field(form.EditLicznik), tally.requests},
        {"wyników pozytywnych / clean", field(form.EditStatusOK), tally.clean},
        {"odebrano NAK / nak", field(form.EditNak), tally.nak},
        {"timeout odbierania / unanswered", field(form.EditTOdb),
         tally.silent + tally.unwritten + tally.cutOff},
        {"niepoprawna odp. z kasy / broken", field(form.EditZlaOdp), tally.broken},
        {"inne blędy / refused", field(form.EditBledy), tally.refusedTotal()},
        {"timeout nadawania / -", field(form.EditTNad), 0},
        {"wyników negatywnych / all faults", field(form.EditStatusBe),
         tally.nak + tally.silent + tally.unwritten + tally.cutOff + tally.broken +
             tally.refusedTotal()},
    };
    bool allMatch = true;
    std::printf("under faults: %llu requests in %.1f s; noise before %llu replies (%llu bytes)\n",
                static_cast<unsigned long long>(tally.requests), seconds,
                static_cast<unsigned long long>(tally.garbage),
                static_cast<unsigned long long>(tally.garbageBytes));
    for (const Pair &pair : pairs) {
        const bool match = pair.bench == pair.emulator;
        allMatch = allMatch && match;
        std::printf("  %-34s %9llu %9llu  %s\n", pair.name,
                    static_cast<unsigned long long>(pair.bench),
                    static_cast<unsigned long long>(pair.emulator), match ? "equal" : "DIFFER");
    }
    std::printf(
        "  memory: VmHWM %ld kB before, %ld kB after (growth %ld kB); VmRSS %ld kB, %ld kB\n",
        before.peakKb, after.peakKb, after.peakKb - before.peakKb, before.residentKb,
        after.residentKb);
    return allMatch;
}

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietHandler);

    int master = -1;
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    makeRaw(slave); // held open so the line lives between opens
    ::setenv("KESTRANE_COM2", slaveName, 1);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    TForm1 form;
    Parag::Form1 = &form;
    form.show();
    QCoreApplication::processEvents();
    form.InicjujPort->trigger(); // Com2, 9600, time-out 1 s
    if (!Parag::PortOpened) {
        std::fprintf(stderr, "the library did not open %s\n", slaveName);
        return 1;
    }

    // The rate comparison: the three alternate in rounds, so that a machine
    // whose load changes during the benchmark weighs on all of them alike.
    double bareSeconds = 0;
    double librarySeconds = 0;
    double windowSeconds = 0;
    std::uint64_t windowRequests = 0;
    for (std::uint64_t round = 0; round < options.rounds; ++round) {
        bareSeconds += static_cast<double>(options.roundRequests) /
                       barePingPong(slaveName, master, 0, options.roundRequests);
        librarySeconds += static_cast<double>(options.roundRequests) /
                          libraryAlone(master, options.roundRequests);
        const WindowRun windowRound = runWindow(form, master, 0, options.roundRequests, 0);
        windowSeconds += windowRound.seconds;
        windowRequests += windowRound.requests;
    }
    const std::uint64_t sideRequests = options.rounds * options.roundRequests;
    const double bareRate = static_cast<double>(sideRequests) / bareSeconds;
    const double windowRate = static_cast<double>(windowRequests) / windowSeconds;
    std::printf("unpaced, %llu rounds of %llu requests each:\n",
                static_cast<unsigned long long>(options.rounds),
                static_cast<unsigned long long>(options.roundRequests));
    std::printf("  bare ping-pong      %9.1f req/s\n", bareRate);
    std::printf("  library alone       %9.1f req/s  (RSSequence in a loop, no window)\n",
                static_cast<double>(sideRequests) / librarySeconds);
    std::printf("  window status test  %9.1f req/s  ratio to bare %.3f (goal >= 0.5)\n", windowRate,
                windowRate / bareRate);

    const WindowRun run = runWindow(form, master, 0, options.requests, options.checkpoint);
    std::printf("long run: %llu requests, %.1f req/s\n",
                static_cast<unsigned long long>(run.requests), run.rate());
    std::printf("  frames: %zu + %zu bytes per request; EditStatus shows %s\n", run.requestBytes,
                run.replyBytes, qPrintable(form.EditStatus->text()));
    std::printf("  CPU per request: window thread %.2f us, whole process %.2f us\n",
                run.windowCpuSeconds / static_cast<double>(run.requests) * 1e6,
                run.processCpuSeconds / static_cast<double>(run.requests) * 1e6);
    if (options.checkpoint > 0 && options.checkpoint < options.requests) {
        std::printf("  peak memory (VmHWM): %ld kB after %llu, %ld kB after %llu requests"
                    " (growth %ld kB, goal 0); VmRSS %ld kB, %ld kB\n",
                    run.atCheckpoint.peakKb, static_cast<unsigned long long>(options.checkpoint),
                    run.atEnd.peakKb, static_cast<unsigned long long>(run.requests),
                    run.atEnd.peakKb - run.atCheckpoint.peakKb, run.atCheckpoint.residentKb,
                    run.atEnd.residentKb);
    } else {
        std::printf("  peak memory (VmHWM): %ld kB after %llu requests\n", run.atEnd.peakKb,
                    static_cast<unsigned long long>(run.requests));
    }

    reportPaced(form, slaveName, master, 9600, options.paced9600);
    reportPaced(form, slaveName, master, 115200, options.paced115200);
    const bool faultCountsMatch = reportFaultSoak(form, master, options.faultRequests);

    Parag::Form1 = nullptr;
    ::close(slave);
    ::close(master);
    return faultCountsMatch ? 0 : 1;
}
