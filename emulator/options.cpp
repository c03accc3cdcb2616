#include "emulator/options.h"

#include "emulator/setting_values.h"
#include "protocol/line_speeds.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace emulator {
namespace {

// The replay answers as the trace says: faults drawn or chosen here, or
// delays and pacing of its own, would make it answer otherwise.
bool checkReplay(const Options &options, bool speedGiven) {
    if (options.replayPath.empty()) {
        if (speedGiven) {
            std::fprintf(stderr, "printer-emulator: --replay-speed needs --replay\n");
            return false;
        }
        return true;
    }
    const FaultOptions &f = options.faults;
    if (f.nakRate > 0 || f.silentRate > 0 || f.corruptRate > 0 || f.garbageRate > 0 ||
        !f.failures.empty() || options.line.paceBaud > 0 || options.line.replyDelayMs > 0 ||
        !options.controlPath.empty()) {
        std::fprintf(stderr, "printer-emulator: --replay answers as the trace says; it cannot be "
                             "combined with --nak-rate, --silent-rate, --corrupt-rate, "
                             "--garbage-rate, --fail, --pace, --delay or --control\n");
        return false;
    }
    return true;
}

} // namespace

void printUsage(const char *program) {
    std::fprintf(stderr,
                 "Usage: %s [options]\n"
                 "Plays the fiscal printer on a pseudo-terminal (its path is the first line\n"
                 "of standard output) or on an existing tty.\n"
                 "  --link PATH          also make a symbolic link PATH to the pseudo-terminal\n"
                 "  --device TTY         use the tty TTY instead of a pseudo-terminal\n"
                 "  --baud N             speed set on --device (default 9600); a speed the line\n"
                 "                       cannot be set to is refused\n"
                 "  --nak-rate R         share 0..1 of requests answered with NAK\n"
                 "  --silent-rate R      share 0..1 of requests left unanswered\n"
                 "  --corrupt-rate R     share 0..1 of replies sent with a broken CRC or ETX\n"
                 "  --garbage-rate R     share 0..1 of replies preceded by 1..16 bytes of noise\n"
                 "  --seed N             seed of the fault draws (default 1)\n"
                 "  --fail SEQ=ERR       refuse sequence SEQ with printer error ERR (1..255)\n"
                 "  --silent             answer nothing (SIGUSR1 toggles this at run time)\n"
                 "  --pace BAUD          send and receive every byte at that line speed\n"
                 "  --delay MS           wait MS milliseconds before every reply\n"
                 "  --trace              time, direction and hex of the traffic on stderr\n"
                 "  --replay TRACE       play the printer recorded in TRACE, a trace of the\n"
                 "                       printer-link library (KESTRANE_TRACE)\n"
                 "  --replay-speed F     replay the recorded times F times faster (default 1)\n"
                 "  --control PATH       take commands on a Unix socket at PATH (owner only;\n"
                 "                       removed at exit); \"help\" lists them\n"
                 "The same commands are taken from standard input when it is a terminal\n"
                 "(not with --replay), answered on standard error. The options set the values\n"
                 "the emulator starts with.\n"
                 "The tally of what was done with the requests goes to stderr at the end and\n"
                 "on SIGUSR2, as one line beginning with \"tally:\".\n",
                 program);
}

std::optional<Options> parseOptions(int argc, char **argv) {
    Options options;
    bool replaySpeedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "printer-emulator: %s needs a value\n", argv[i]);
                return nullptr;
            }
            return argv[++i];
        };
        auto bad = [&](const char *what) {
            std::fprintf(stderr, "printer-emulator: bad value for %s: %s\n", what, argv[i]);
            return std::nullopt;
        };
        const char *v = nullptr;
        if (arg == "--silent") {
            options.faults.silent = true;
        } else if (arg == "--trace") {
            options.line.trace = true;
        } else if (arg == "--help" || arg == "-h") {
            printUsage(argv[0]);
            std::exit(0);
        } else if (arg == "--link" || arg == "--device" || arg == "--control" ||
                   arg == "--replay") {
            if (!(v = value())) {
                return std::nullopt;
            }
            (arg == "--link"      ? options.linkPath
             : arg == "--device"  ? options.devicePath
             : arg == "--control" ? options.controlPath
                                  : options.replayPath) = v;
        } else if (arg == "--replay-speed") {
            if (!(v = value())) {
                return std::nullopt;
            }
            char *end = nullptr;
            options.replaySpeed = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(options.replaySpeed > 0.0) ||
                options.replaySpeed > 1e6) {
                return bad(argv[i - 1]);
            }
            replaySpeedGiven = true;
        } else if (arg == "--baud" || arg == "--pace" || arg == "--delay" || arg == "--seed") {
            if (!(v = value())) {
                return std::nullopt;
            }
            const int n = parseWhole(v).value_or(-1);
            if (n < 0 || ((arg == "--baud" || arg == "--pace") && n == 0)) {
                return bad(argv[i - 1]);
            }
            if (arg == "--baud" && !line_speeds::codeFor(n)) {
                std::fprintf(stderr,
                             "printer-emulator: --baud %d: the line cannot be set to this speed\n",
                             n);
                return std::nullopt;
            }
            if (arg == "--baud") {
                options.deviceBaud = n;
            } else if (arg == "--pace") {
                options.line.paceBaud = n;
            } else if (arg == "--delay") {
                options.line.replyDelayMs = n;
            } else {
                options.faults.seed = static_cast<std::uint32_t>(n);
            }
        } else if (arg == "--nak-rate" || arg == "--silent-rate" || arg == "--corrupt-rate" ||
                   arg == "--garbage-rate") {
            if (!(v = value())) {
                return std::nullopt;
            }
            const auto share = parseShare(v);
            if (!share) {
                return bad(argv[i - 1]);
            }
            (arg == "--nak-rate"       ? options.faults.nakRate
             : arg == "--silent-rate"  ? options.faults.silentRate
             : arg == "--corrupt-rate" ? options.faults.corruptRate
                                       : options.faults.garbageRate) = *share;
        } else if (arg == "--fail") {
            if (!(v = value())) {
                return std::nullopt;
            }
            const auto failure = parseFailure(v);
            if (!failure) {
                return bad("--fail");
            }
            options.faults.failures[failure->first] = failure->second;
        } else {
            std::fprintf(stderr, "printer-emulator: unknown option %s\n", argv[i]);
            printUsage(argv[0]);
            return std::nullopt;
        }
    }
    return checkReplay(options, replaySpeedGiven) ? std::optional<Options>(options) : std::nullopt;
}

} // namespace emulator
