// status-throughput: how fast the status request goes round against the
// printer emulator running as a process of its own, the way the bench is used.
// The reference is a bare client of the line (write the request, read its
// 9-byte reply, both blocking); beside it, in alternating rounds against the
// same emulator: the printer-link library alone in a plain loop, and the real
// window's status-byte test in processes of its own, offscreen and under a
// virtual X display. The network line (socket://, the emulator listening on
// loopback TCP) against the pseudo-terminal, each with its own bare client.
// The same again with the emulator pacing its line at given speeds. Then the window's CPU time per
// request and its memory over a long run, and a soak under injected faults whose every counter is
// checked against the emulator's tally.
#include "LineClients.h"
#include "LineFigures.h"
#include "SideFigures.h"
#include "VirtualDisplay.h"
#include "WindowWorker.h"

#include "control_channel/tally.h"
#include "harness/emulator_process.h"
#include "text/whole_number.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The library's name for a raw TCP line: socket://HOST:PORT.
constexpr std::string_view kSocketScheme = "socket://";

struct Options {
    std::uint64_t rounds = 5;
    std::uint64_t roundMs = 1000;
    std::vector<int> pacedSpeeds = {115200, 921600};
    std::uint64_t pacedRounds = 3;
    std::uint64_t pacedMs = 2000;
    std::uint64_t requests = 1'000'000;
    std::uint64_t checkpoint = 100'000;
    std::uint64_t faultRequests = 100'000;
    bool virtualDisplay = true;
    bool network = true;
};

void printUsage() {
    std::puts(
        "usage: status-throughput [options]\n"
        "  --rounds N          rounds of the unpaced comparison, 1 or more (default 5)\n"
        "  --round-ms MS       time of each side in each unpaced round, 1 to 3599999\n"
        "                      (default 1000)\n"
        "  --paced LIST        line speeds of the paced comparisons, comma-separated, each\n"
        "                      up to 4000000 (default 115200,921600; 0 skips them)\n"
        "  --paced-rounds N    rounds of each paced comparison, 1 or more (default 3)\n"
        "  --paced-ms MS       time of each side in each paced round, 1 to 3599999\n"
        "                      (default 2000)\n"
        "  --requests N        least requests of the long window run (default 1000000, 0 skips)\n"
        "  --checkpoint N      least requests before its first memory reading (default 100000)\n"
        "  --fault-requests N  least requests of the soak under injected faults (default\n"
        "                      100000, 0 skips)\n"
        "  --no-xvfb           leave out the window under a virtual X display\n"
        "  --no-network        leave out the network line (socket://) against the pty");
}

// Digits only, within 64 bits: no sign (so no "-1"), no blanks.
bool parseCount(const char *text, std::uint64_t &value) {
    const auto count = whole_number::parse<std::uint64_t>(text);
    if (count) {
        value = *count;
    }
    return count.has_value();
}

// Replaces the default list. "115200,0,921600" gives two speeds and "0" gives none, while an empty
// item between two commas fails in parseCount and with it the whole option.
bool parseSpeeds(const std::string &text, std::vector<int> &speeds) {
    speeds.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::uint64_t baud = 0;
        // The upper limit also keeps the cast to int below from losing anything.
        if (!parseCount(item.c_str(), baud) || baud > 4'000'000) {
            return false;
        }
        // Zero is accepted but not stored, which is how "--paced 0" leaves the list empty.
        if (baud > 0) {
            speeds.push_back(static_cast<int>(baud));
        }
    }
    return true;
}

bool parseOptions(int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--no-xvfb") {
            options.virtualDisplay = false;
            continue;
        }
        if (name == "--no-network") {
            options.network = false;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const char *value = argv[++i];
        if (name == "--paced") {
            if (!parseSpeeds(value, options.pacedSpeeds)) {
                return false;
            }
            continue;
        }
        std::uint64_t *target = name == "--rounds"           ? &options.rounds
                                : name == "--round-ms"       ? &options.roundMs
                                : name == "--paced-rounds"   ? &options.pacedRounds
                                : name == "--paced-ms"       ? &options.pacedMs
                                : name == "--requests"       ? &options.requests
                                : name == "--checkpoint"     ? &options.checkpoint
                                : name == "--fault-requests" ? &options.faultRequests
                                                             : nullptr;
        if (!target || !parseCount(value, *target)) {
            return false;
        }
    }
    return options.rounds > 0 && options.roundMs > 0 && options.pacedRounds > 0 &&
           options.pacedMs > 0 && options.roundMs < 3'600'000 && options.pacedMs < 3'600'000;
}

// status-throughput-window beside this program, so that a copy of the two
// (and of the library, through LD_LIBRARY_PATH) can be set against a newer build.
std::string windowWorkerPath() {
    std::string self(4096, '\0');
    // readlink adds no terminator, so its count sets the length: "/opt/b/status-throughput" has
    // its last slash at 6 and keeps the 7 characters "/opt/b/". If it fails the string is empty,
    // rfind gives npos, npos + 1 wraps to 0 and the bare program name is left.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return self.substr(0, self.rfind('/') + 1) + "status-throughput-window";
}

void printLoad(const char *when) {
    std::printf("load average %s (%s)\n", loadAverage().c_str(), when);
}

// One side of a comparison: the two in this process, or a window process.
struct Side {
    std::string name;
    // Not owned: the worker belongs to the windows vector in main, which must outlive the sides.
    // When set, it decides the side and library is not looked at.
    WindowWorker *window = nullptr; // nothing: the bare client or the library
    bool library = false;
    SideFigures total;
};

// An empty result means that the round could not be run, which is different from a round with
// failed requests; those are counted inside the figures.
std::optional<SideFigures> runRound(Side &side, const std::string &path, int baud, int ms) {
    if (side.window) {
        auto figures = side.window->round(path, baud, ms);
        if (!figures) {
            std::fprintf(stderr, "%s: %s\n", side.name.c_str(), side.window->lastError().c_str());
        }
        return figures;
    }
    return side.library ? libraryRound(path, baud, ms) : bareClientRound(path, ms);
}

// Alternating rounds of every side against the one emulator; the first side
// is the bare client. Returns whether every round ran and no request failed.
bool compare(std::vector<Side> &sides, const std::string &path, int baud, std::uint64_t rounds,
             std::uint64_t ms, double goal) {
    // The same sides serve the unpaced and each paced comparison, so old sums have to go first.
    // They are left standing at the end because main reads the bare client's total afterwards.
    for (Side &side : sides) {
        side.total = {};
    }
    bool sound = true;
    for (std::uint64_t round = 1; round <= rounds; ++round) {
        std::printf("  round %llu:", static_cast<unsigned long long>(round));
        for (Side &side : sides) {
            const auto figures = runRound(side, path, baud, static_cast<int>(ms));
            // A round that did not run ends the whole comparison without a summary; the line break
            // closes the half-printed round line.
            if (!figures) {
                std::printf("\n");
                return false;
            }
            side.total += *figures;
            std::printf("  %s %.1f", side.name.c_str(), figures->rate());
        }
        std::printf("  [load %s]\n", loadAverage().c_str());
    }
    // Ratios come from the totals over all rounds, not from averaging each round's ratio: 900
    // req/s against a bare 1000 prints 0.900. The goal is only printed beside it and does not
    // change the return value.
    const double bare = sides.front().total.rate();
    for (const Side &side : sides) {
        std::printf("  %-18s %9.1f req/s", side.name.c_str(), side.total.rate());
        if (&side != &sides.front()) {
            std::printf("  ratio to bare %.3f (goal >= %.2f)", side.total.rate() / bare, goal);
        }
        // The per-request figures are in seconds; 0.00001234 s is shown as 12.34 us.
        std::printf("  CPU/request: thread %.2f us, process %.2f us",
                    side.total.threadCpuPerRequest() * 1e6,
                    side.total.processCpuPerRequest() * 1e6);
        if (side.total.failures > 0) {
            std::printf("  FAILED %llu", static_cast<unsigned long long>(side.total.failures));
            sound = false;
        }
        std::printf("\n");
    }
    return sound;
}

// Returns false only when the worker gave no answer. The memory growth is printed for the reader
// and does not affect the result.
bool reportLongRun(WindowWorker &window, const std::string &path, const Options &options) {
    const auto run = window.longRun(path, options.checkpoint, options.requests);
    if (!run) {
        std::fprintf(stderr, "long run: %s\n", window.lastError().c_str());
        return false;
    }
    std::printf("long run, window offscreen: %llu requests, %.1f req/s\n",
                static_cast<unsigned long long>(run->run.requests), run->run.rate());
    std::printf("  CPU per request: window thread %.2f us, window process %.2f us\n",
                run->run.threadCpuPerRequest() * 1e6, run->run.processCpuPerRequest() * 1e6);
    // VmHWM is a high-water mark, so equal readings mean that the run needed no more memory at its
    // peak than it had by the checkpoint; 84000 kB and then 84120 kB would print a growth of 120
    // kB.
    std::printf("  peak memory (VmHWM): %ld kB after %llu, %ld kB after %llu requests"
                " (growth %ld kB, goal 0); VmRSS %ld kB, %ld kB\n",
                run->atCheckpoint.peakKb, static_cast<unsigned long long>(run->checkpointRequests),
                run->atEnd.peakKb, static_cast<unsigned long long>(run->run.requests),
                run->atEnd.peakKb - run->atCheckpoint.peakKb, run->atCheckpoint.residentKb,
                run->atEnd.residentKb);
    return true;
}

// The network line beside the pseudo-terminal: the bare client and the
// library on each, against two emulators (one on a pseudo-terminal, one
// listening on loopback TCP) in alternating rounds. The library's socket://
// line must cost no more over its bare client than the tty line does over its
// own. Returns whether every round ran and no request failed.
bool compareNetwork(const Options &options, WindowWorker &window) {
    harness::EmulatorProcess onTerminal;
    harness::EmulatorProcess onSocket({"--listen", "127.0.0.1:0"});
    std::string address = onSocket.path();
    if (address.rfind(kSocketScheme, 0) == 0) {
        address.erase(0, kSocketScheme.size());
    }
    const std::string url = std::string(kSocketScheme) + address;
    const std::string &tty = onTerminal.path();
    struct NetworkSide {
        const char *name;
        std::function<std::optional<SideFigures>(int)> round;
        SideFigures total{};
    };
    std::vector<NetworkSide> sides = {
        {"bare pty", [&](int ms) { return bareClientRound(tty, ms); }},
        {"bare TCP", [&](int ms) { return bareSocketClientRound(address, ms); }},
        {"library pty", [&](int ms) { return libraryRound(tty, 9600, ms); }},
        {"library socket://", [&](int ms) { return libraryRound(url, 9600, ms); }},
        {"window socket://", [&](int ms) { return window.round(url, 9600, ms); }},
    };
    std::printf("network line, %llu rounds of %llu ms a side, emulators on %s and %s:\n",
                static_cast<unsigned long long>(options.rounds),
                static_cast<unsigned long long>(options.roundMs), tty.c_str(), url.c_str());
    bool sound = true;
    for (std::uint64_t round = 1; round <= options.rounds; ++round) {
        std::printf("  round %llu:", static_cast<unsigned long long>(round));
        for (NetworkSide &side : sides) {
            const auto figures = side.round(static_cast<int>(options.roundMs));
            if (!figures) {
                std::printf("\n  %s did not run\n", side.name);
                return false;
            }
            side.total += *figures;
            std::printf("  %s %.1f", side.name, figures->rate());
        }
        std::printf("  [load %s]\n", loadAverage().c_str());
    }
    for (const NetworkSide &side : sides) {
        std::printf("  %-18s %9.1f req/s  CPU/request: thread %.2f us, process %.2f us", side.name,
                    side.total.rate(), side.total.threadCpuPerRequest() * 1e6,
                    side.total.processCpuPerRequest() * 1e6);
        if (side.total.failures > 0) {
            std::printf("  FAILED %llu", static_cast<unsigned long long>(side.total.failures));
            sound = false;
        }
        std::printf("\n");
    }
    const auto rate = [&](std::size_t i) { return sides[i].total.rate(); };
    std::printf("  library/bare: pty %.3f, socket:// %.3f (goal: socket:// >= 0.9 x pty's)\n",
                rate(2) / rate(0), rate(3) / rate(1));
    std::printf("  TCP/pty: bare %.3f (the transport), library %.3f, window %.3f\n",
                rate(1) / rate(0), rate(3) / rate(2), rate(4) / rate(2));
    return sound;
}

// The soak under faults: NAKs, broken replies and noise at 2 % each, and
// unanswered requests at 0.02 %, since each of those costs the whole receive
// time-out (1 s). Returns whether every counter equals the emulator's tally.
bool reportFaultSoak(WindowWorker &window, std::uint64_t requests) {
    harness::EmulatorProcess emulator({"--nak-rate", "0.02", "--silent-rate", "0.0002",
                                       "--corrupt-rate", "0.02", "--garbage-rate", "0.02", "--seed",
                                       "3"});
    const auto soak = window.soak(emulator.path(), requests);
    const auto tally = emulator.stop();
    if (!soak || !tally) {
        std::fprintf(stderr, "soak: %s\n",
                     soak ? "the emulator printed no tally" : window.lastError().c_str());
        return false;
    }
    struct Pair {
        const char *name;
        std::uint64_t emulator;
    };
    const Pair pairs[] = {
        {"nr testu / requests", tally->requests},
        {"wyników pozytywnych / clean", tally->clean},
        {"odebrano NAK / nak", tally->nak},
        {"timeout odbierania / unanswered",
         tally->silent + tally->unwritten + tally->late + tally->cutOff},
        {"niepoprawna odp. z kasy / broken", tally->broken},
        {"inne blędy / refused", tally->refusedTotal()},
        {"timeout nadawania / -", 0},
        {"wyników negatywnych / all faults", tally->nak + tally->silent + tally->unwritten +
                                                 tally->late + tally->cutOff + tally->broken +
                                                 tally->refusedTotal()},
    };
    std::printf("under faults: %llu requests in %.1f s; noise before %llu replies (%llu bytes)\n",
                static_cast<unsigned long long>(tally->requests), soak->seconds,
                static_cast<unsigned long long>(tally->garbage),
                static_cast<unsigned long long>(tally->garbageBytes));
    bool allMatch = true;
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        const bool match = soak->fields[i] == pairs[i].emulator;
        allMatch = allMatch && match;
        std::printf("  %-34s %9llu %9llu  %s\n", pairs[i].name,
                    static_cast<unsigned long long>(soak->fields[i]),
                    static_cast<unsigned long long>(pairs[i].emulator), match ? "equal" : "DIFFER");
    }
    std::printf(
        "  memory: VmHWM %ld kB before, %ld kB after (growth %ld kB); VmRSS %ld kB, %ld kB\n",
        soak->before.peakKb, soak->after.peakKb, soak->after.peakKb - soak->before.peakKb,
        soak->before.residentKb, soak->after.residentKb);
    return allMatch;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage();
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    printLoad("start");

    std::unique_ptr<VirtualDisplay> display;
    if (options.virtualDisplay) {
        display = VirtualDisplay::start();
        if (!display) {
            std::puts("no virtual X display (Xvfb): the window runs offscreen only");
        }
    }
    std::vector<std::unique_ptr<WindowWorker>> windows;
    std::vector<Side> sides = {{"bare client", nullptr, false, {}},
                               {"library alone", nullptr, true, {}}};
    try {
        windows.push_back(std::make_unique<WindowWorker>(windowWorkerPath(), "offscreen"));
        sides.push_back({"window offscreen", windows.back().get(), false, {}});
        if (display) {
            windows.push_back(std::make_unique<WindowWorker>(windowWorkerPath(), "xcb",
                                                             display->clientEnvironment()));
            sides.push_back({"window Xvfb", windows.back().get(), false, {}});
        }
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    bool sound = true;
    {
        harness::EmulatorProcess emulator;
        std::printf("unpaced, %llu rounds of %llu ms a side, emulator process on %s:\n",
                    static_cast<unsigned long long>(options.rounds),
                    static_cast<unsigned long long>(options.roundMs), emulator.path().c_str());
        sound =
            compare(sides, emulator.path(), 9600, options.rounds, options.roundMs, 0.9) && sound;
        if (options.requests > 0) {
            sound = reportLongRun(*windows.front(), emulator.path(), options) && sound;
        }
    }
    if (options.network) {
        sound = compareNetwork(options, *windows.front()) && sound;
    }
    for (const int baud : options.pacedSpeeds) {
        harness::EmulatorProcess emulator({"--pace", std::to_string(baud)});
        // One request and its answer take 9 + 9 bytes of 10 bits (8N1).
        const double lineRate = lineRequestRate(baud, 18);
        std::printf("paced %d baud, %llu rounds of %llu ms a side; the line allows %.1f req/s:\n",
                    baud, static_cast<unsigned long long>(options.pacedRounds),
                    static_cast<unsigned long long>(options.pacedMs), lineRate);
        sound = compare(sides, emulator.path(), baud, options.pacedRounds, options.pacedMs, 0.99) &&
                sound;
        std::printf("  bare client = %.3f of the line\n", sides.front().total.rate() / lineRate);
    }
    if (options.faultRequests > 0) {
        sound = reportFaultSoak(*windows.front(), options.faultRequests) && sound;
    }
    printLoad("end");
    return sound ? 0 : 1;
}
