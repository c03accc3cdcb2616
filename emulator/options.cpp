/*
 * Turns the printer emulator's command line into an Options value, or into a reason on stderr and
 * no value. parseOptions walks the arguments once, looks names up in two tables, and lets the
 * entry found write into a Parsed value, which also remembers what was typed where the resulting
 * values cannot tell. After the last argument the options are judged together by a chain of
 * checks. Two of those also fill in a listening address or a pace, so their order matters. Paths
 * are just stored here; main opens them.
 */
#include "options.h"

#include "control_channel/protocol.h"
#include "device_speed.h"
#include "emulator/replay_responder.h"
#include "setting_values.h"
#include "text/whole_number.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {
namespace {

// What the command line has given so far.
struct Parsed {
    Options options;
    // replaySpeed starts at 1.0, so its value cannot tell --replay-speed 1 from no option at all.
    // checkReplay refuses the first when there is no --replay and lets the second pass.
    bool replaySpeedGiven = false;
    // The same for deviceBaud, 9600 by default: --baud 9600 paces a --listen line, leaving --baud
    // out does not.
    bool baudGiven = false;
    // Set for --pace off too, where paceBaud is 0; without it checkListen and checkBench would put
    // a speed back.
    bool paceGiven = false;
    std::string listenText; // as typed, for the messages
};

// ---- options without a value ----------------------------------------------

struct Flag {
    std::string_view name;
    void (*set)(Options &);
};

// A flag takes no value, so the word after it is read as the next option. Repeating one changes
// nothing, as each entry sets a bool to true.
constexpr Flag kFlags[] = {
    {"--silent", [](Options &o) { o.faults.silent = true; }},
    {"--trace", [](Options &o) { o.line.trace = true; }},
    {"--listen-anywhere", [](Options &o) { o.listenAnywhere = true; }},
    {"--bench", [](Options &o) { o.bench = true; }},
};

// ---- options with a value --------------------------------------------------

// What became of an option's value.
enum class ValueRead {
    // The value is stored and parsing goes on; the other two end parseOptions with no options.
    Taken,
    Bad,     // not a value of the option: the caller says so
    Refused, // a value the option cannot have here: the reader has said why
};

// The member to fill is a template argument, so each instance has the plain signature that
// ValueOption::read asks for. The text is copied as typed. It is never empty, since parseOptions
// turns that away: the checks below and main take an empty path to mean that the option was not
// given.
template <std::string Options::*path> ValueRead readPath(const char *value, Parsed &parsed) {
    parsed.options.*path = value;
    return ValueRead::Taken;
}

// Taken into target when read is a value, Bad when it is not.
template <typename Target, typename Read>
ValueRead store(const std::optional<Read> &read, Target &target) {
    // Target keeps what it had, and parseOptions prints the message.
    if (!read) {
        return ValueRead::Bad;
    }
    // The cast fits the number to the field's own type and checks nothing, so the range must be
    // settled before: readSeed, for one, lets no negative number get here.
    target = static_cast<Target>(*read);
    return ValueRead::Taken;
}

template <double FaultOptions::*share> ValueRead readShare(const char *value, Parsed &parsed) {
    return store(parseShare(value), parsed.options.faults.*share);
}

// A whole number of least or more.
std::optional<int> wholeAtLeast(const char *value, int least) {
    const auto read = whole_number::parse<int>(value);
    // Text that is no number and a number below least give the same empty result: with least 1,
    // "0" is turned down like a word. An upper bound is left to the caller.
    return read && *read >= least ? read : std::nullopt;
}

ValueRead readBaud(const char *value, Parsed &parsed) {
    const auto baud = wholeAtLeast(value, 1);
    // Only a speed of 1 or more is asked about. 0 or a word goes on to store, which answers Bad,
    // so the user gets the general message instead of this one.
    if (baud && !deviceTakesSpeed(*baud)) {
        std::fprintf(stderr, "printer-emulator: --baud %d: the line cannot be set to this speed\n",
                     *baud);
        return ValueRead::Refused;
    }
    parsed.baudGiven = baud.has_value();
    return store(baud, parsed.options.deviceBaud);
}

ValueRead readPace(const char *value, Parsed &parsed) {
    parsed.paceGiven = true;
    // "off": unpaced, also where a pace is the default (--bench, --listen --baud).
    if (std::string_view(value) == control::kOff) {
        // 0 means unpaced and cannot be typed as a number, because the line below asks for 1 or
        // more: --pace 0 is Bad. checkReplay looks for a pace above 0, so --pace off may stand
        // beside --replay.
        parsed.options.line.paceBaud = 0;
        return ValueRead::Taken;
    }
    return store(wholeAtLeast(value, 1), parsed.options.line.paceBaud);
}

ValueRead readListen(const char *value, Parsed &parsed) {
    std::string reason;
    // An address that does not parse leaves listen empty and the explanation in reason. Refused
    // then keeps parseOptions from adding its own "bad value" line.
    parsed.options.listen = parseListenAddress(value, reason);
    if (!parsed.options.listen) {
        std::fprintf(stderr, "printer-emulator: --listen %s: %s\n", value, reason.c_str());
        return ValueRead::Refused;
    }
    parsed.listenText = value;
    return ValueRead::Taken;
}

ValueRead readDelay(const char *value, Parsed &parsed) {
    const auto ms = wholeAtLeast(value, 0);
    // The limit itself is taken, one millisecond more is refused. A negative delay is already
    // empty here and ends as Bad in store.
    if (ms && *ms > control::kMaxReplyDelayMs) {
        std::fprintf(stderr, "printer-emulator: --delay %d: at most %d milliseconds\n", *ms,
                     control::kMaxReplyDelayMs);
        return ValueRead::Refused;
    }
    return store(ms, parsed.options.line.replyDelayMs);
}

ValueRead readSeed(const char *value, Parsed &parsed) {
    return store(wholeAtLeast(value, 0), parsed.options.faults.seed);
}

ValueRead readFailure(const char *value, Parsed &parsed) {
    const auto failure = parseFailure(value);
    if (!failure) {
        return ValueRead::Bad;
    }
    // Repeated --fail options add up by sequence; for a sequence given twice the last error stays.
    parsed.options.faults.failures[failure->first] = failure->second;
    return ValueRead::Taken;
}

// From a thousandth to a million times the recorded pace.
ValueRead readReplaySpeed(const char *value, Parsed &parsed) {
    // Shows how far strtod got: for "2x" it stops at the x, for "fast" it never leaves the start,
    // and both are Bad.
    char *end = nullptr;
    const double speed = std::strtod(value, &end);
    // strtod skips leading blanks; no number of the options has any.
    if (std::isspace(static_cast<unsigned char>(*value)) || end == value || *end != '\0' ||
        !(speed > 0.0)) {
        // The negated comparison above also catches nan, which strtod accepts and a plain speed <=
        // 0.0 would let by.
        return ValueRead::Bad;
    }
    // A speed equal to either bound is taken; inf gets this far and stops at the upper one. The
    // message spells the range out as text, so it has to change along with the constants.
    if (speed < ReplayResponder::kSlowestSpeed || speed > ReplayResponder::kFastestSpeed) {
        std::fprintf(stderr, "printer-emulator: --replay-speed %s: from 0.001 to 1000000\n", value);
        return ValueRead::Refused;
    }
    parsed.options.replaySpeed = speed;
    parsed.replaySpeedGiven = true;
    return ValueRead::Taken;
}

// read gets the argument after the name and writes into parsed itself. Its result says whether to
// go on and who prints the reason.
struct ValueOption {
    std::string_view name;
    ValueRead (*read)(const char *value, Parsed &parsed);
};

constexpr ValueOption kValueOptions[] = {
    {"--link", readPath<&Options::linkPath>},
    {"--device", readPath<&Options::devicePath>},
    {"--listen", readListen},
    {"--control", readPath<&Options::controlPath>},
    {"--replay", readPath<&Options::replayPath>},
    {"--replay-speed", readReplaySpeed},
    {"--state", readPath<&Options::statePath>},
    {"--scenario", readPath<&Options::scenarioPath>},
    {"--baud", readBaud},
    {"--pace", readPace},
    {"--delay", readDelay},
    {"--seed", readSeed},
    {"--nak-rate", readShare<&FaultOptions::nakRate>},
    {"--silent-rate", readShare<&FaultOptions::silentRate>},
    {"--corrupt-rate", readShare<&FaultOptions::corruptRate>},
    {"--garbage-rate", readShare<&FaultOptions::garbageRate>},
    {"--fail", readFailure},
};

// The entry of an option table with this name, or nullptr.
template <typename Entry, std::size_t count>
const Entry *named(const Entry (&table)[count], std::string_view name) {
    // Whole names are compared, so neither --baud=9600 nor a shortened --bau is found.
    for (const Entry &entry : table) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// ---- what the options say together -----------------------------------------

// A replay plays no printer of its own, so it has no memory to keep.
bool checkState(const Options &options) {
    if (!options.statePath.empty() && !options.replayPath.empty()) {
        std::fprintf(stderr, "printer-emulator: --state keeps the memory of the emulated printer; "
                             "a replay has none (not with --replay)\n");
        return false;
    }
    return true;
}

// The replay answers as the trace says: faults drawn or chosen here, or
// delays and pacing of its own, would make it answer otherwise.
bool checkReplay(const Options &options, bool speedGiven) {
    if (options.replayPath.empty()) {
        // main uses the speed only to load a trace, so without one it would be ignored unnoticed.
        if (speedGiven) {
            std::fprintf(stderr, "printer-emulator: --replay-speed needs --replay\n");
            return false;
        }
        return true;
    }
    // Rates and delay count when above 0, so --nak-rate 0 passes. --silent is not tested: main
    // applies it to a replay as well.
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

// A TCP port is a line of its own; the speed a tty would be set to paces it
// instead, unless --pace says otherwise.
bool checkListen(Parsed &parsed) {
    Options &options = parsed.options;
    if (!options.listen) {
        // With --bench the address is already filled in by now, so --listen-anywhere beside it
        // does not end here.
        if (options.listenAnywhere) {
            std::fprintf(stderr, "printer-emulator: --listen-anywhere needs --listen\n");
            return false;
        }
        return true;
    }
    if (!options.devicePath.empty() || !options.linkPath.empty()) {
        std::fprintf(stderr, "printer-emulator: --listen serves the printer on a TCP port; it "
                             "cannot be combined with --device or --link\n");
        return false;
    }
    if (options.listen->wildcard() && !options.listenAnywhere) {
        std::fprintf(stderr,
                     "printer-emulator: --listen %s: a wildcard address lets anyone on the "
                     "network print; add --listen-anywhere to mean it\n",
                     parsed.listenText.c_str());
        return false;
    }
    if (parsed.baudGiven && !parsed.paceGiven) {
        // checkReplay has already run and saw no pace, because this one is derived only here; the
        // replay needs this second refusal, or it would be paced.
        if (!options.replayPath.empty()) {
            std::fprintf(stderr,
                         "printer-emulator: --replay answers as the trace says; with "
                         "--listen, --baud paces the line and cannot be combined with it\n");
            return false;
        }
        // --listen 5000 --baud 19200 gives a pace of 19200; adding --pace 4800 keeps 4800, and
        // --pace off keeps 0.
        options.line.paceBaud = options.deviceBaud;
    }
    return true;
}

// --bench chooses its line and control pipe itself: a free port on the
// loopback address, and a pipe named after it. The line is paced at the speed
// the bench opens its port at (--baud's default), as a real printer answers,
// unless --pace says otherwise.
bool checkBench(Parsed &parsed) {
    Options &options = parsed.options;
    if (!options.bench) {
        return true;
    }
    // Must come before listen is filled in below; afterwards the user's own --listen could not be
    // told from the bench's address.
    if (options.listen || !options.devicePath.empty() || !options.linkPath.empty() ||
        !options.controlPath.empty() || !options.replayPath.empty()) {
        std::fprintf(stderr, "printer-emulator: --bench picks its own port and control pipe; it "
                             "cannot be combined with --listen, --device, --link, --control or "
                             "--replay\n");
        return false;
    }
    if (!parsed.paceGiven) {
        // Plain --bench gives 9600, --bench --baud 19200 gives 19200.
        options.line.paceBaud = options.deviceBaud;
    }
    std::string reason;
    // The real port is known only once the line is open; main then derives controlPath from the
    // line's name.
    options.listen = parseListenAddress("127.0.0.1:0", reason);
    return options.listen.has_value();
}

} // namespace

// Goes to stderr even for --help, leaving standard output to the line's name and the paper. The
// text is a printf format taking program and the delay limit, in that order, so a percent sign
// added to it must be doubled.
void printUsage(const char *program) {
    std::fprintf(stderr,
                 "Usage: %s [options]\n"
                 "Plays the fiscal printer on a pseudo-terminal (its path is the first line\n"
                 "of standard output), on an existing tty, or on a TCP port.\n"
                 "  --link PATH          also make a symbolic link PATH to the pseudo-terminal\n"
                 "  --device TTY         use the tty TTY instead of a pseudo-terminal\n"
                 "  --listen HOST:PORT   serve the printer on a TCP port instead, one client at\n"
                 "                       a time (another is told it is busy and let go); HOST:\n"
                 "                       numeric IPv4, [IPv6] or localhost, a port alone is on\n"
                 "                       127.0.0.1, port 0 picks a free one; the first line of\n"
                 "                       standard output is then socket://HOST:PORT\n"
                 "  --listen-anywhere    let --listen take 0.0.0.0 or [::]: anyone on the\n"
                 "                       network can then print\n"
                 "  --baud N             speed set on --device (default 9600); with --listen,\n"
                 "                       the speed the port is paced at (as --pace N); a speed\n"
                 "                       the line cannot be set to is refused\n"
                 "  --nak-rate R         share 0..1 of requests answered with NAK\n"
                 "  --silent-rate R      share 0..1 of requests left unanswered\n"
                 "  --corrupt-rate R     share 0..1 of replies sent with a broken CRC or ETX\n"
                 "  --garbage-rate R     share 0..1 of replies preceded by 1..16 bytes of noise\n"
                 "  --seed N             seed of the fault draws (default 1)\n"
                 "  --fail SEQ=ERR       refuse sequence SEQ with printer error ERR (1..255)\n"
                 "  --silent             answer nothing (SIGUSR1 toggles this at run time)\n"
                 "  --pace BAUD          send and receive every byte at that line speed (with\n"
                 "                       --listen it is the speed, whatever --baud says);\n"
                 "                       off: as fast as the computer answers\n"
                 "  --delay MS           wait MS milliseconds (0..%d) before every reply\n"
                 "  --trace              time, direction and hex of the traffic on stderr\n"
                 "  --replay TRACE       play the printer recorded in TRACE, a trace of the\n"
                 "                       printer-link library (KESTRANE_TRACE)\n"
                 "  --replay-speed F     replay the recorded times F times faster (0.001 to\n"
                 "                       1000000, default 1)\n"
                 "  --state FILE         keep the printer's fiscal memory (the day's receipts and\n"
                 "                       sales, the report's number, VAT rates, names) in FILE\n"
                 "  --scenario FILE      carry out the rules of FILE: faults, late replies and\n"
                 "                       power loss on cue (not with --replay)\n"
                 "  --control PATH       take commands on a Unix socket at PATH (owner only;\n"
                 "                       removed at exit); \"help\" lists them\n"
                 "  --bench              (Windows) serve a free port on 127.0.0.1 and start\n"
                 "                       printer-panel.exe and parag.exe (Com2 on that port)\n"
                 "                       from this program's folder; paper and messages go\n"
                 "                       to printer-emulator-<process id>.txt in the temporary\n"
                 "                       folder; ends, with the panel, when parag.exe ends;\n"
                 "                       paced at --baud (default 9600) unless --pace says\n"
                 "                       otherwise (--pace off for a load test)\n"
                 "  -h, --help           show these options and exit\n"
                 "The same commands are taken from standard input when it is a terminal\n"
                 "(not with --replay), answered on standard error. The options set the values\n"
                 "the emulator starts with.\n"
                 "The tally of what was done with the requests goes to stderr at the end and\n"
                 "on SIGUSR2, as one line beginning with \"tally:\".\n",
                 program, control::kMaxReplyDelayMs);
}

std::optional<Options> parseOptions(int argc, char **argv) {
    Parsed parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Acts where it is reached: later arguments are not read and the combined checks do not
        // run, but a bad option before it has already ended the parsing.
        if (name == "--help" || name == "-h") {
            printUsage(argv[0]);
            std::exit(0);
        }
        if (const Flag *flag = named(kFlags, name)) {
            flag->set(parsed.options);
            continue;
        }
        const ValueOption *option = named(kValueOptions, name);
        if (option == nullptr) {
            std::fprintf(stderr, "printer-emulator: unknown option %s\n", argv[i]);
            printUsage(argv[0]);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "printer-emulator: %s needs a value\n", argv[i]);
            return std::nullopt;
        }
        // Moves i onto the value, so the loop resumes after it and argv[i - 1] names the option in
        // the messages below.
        const char *value = argv[++i];
        // An empty value is a mistake (an unset variable in a script), not
        // "not given": a path left empty would silently mean no link, no
        // control channel, a pseudo-terminal instead of the tty.
        if (*value == '\0') {
            std::fprintf(stderr, "printer-emulator: %s: the value is empty\n", argv[i - 1]);
            return std::nullopt;
        }
        switch (option->read(value, parsed)) {
        case ValueRead::Taken:
            break;
        case ValueRead::Bad:
            std::fprintf(stderr, "printer-emulator: bad value for %s: %s\n", argv[i - 1], value);
            return std::nullopt;
        case ValueRead::Refused:
            return std::nullopt;
        }
    }
    // main makes a ScenarioRunner only when there is no replay, yet calls load on it whenever a
    // scenario path is set, so this pair must not get through.
    if (!parsed.options.scenarioPath.empty() && !parsed.options.replayPath.empty()) {
        std::fprintf(stderr, "printer-emulator: --replay answers as the trace says; it cannot "
                             "follow a --scenario\n");
        return std::nullopt;
    }
    // The first check that fails ends the chain, so one reason is printed. checkBench goes first
    // because checkListen judges the address it supplies.
    return checkBench(parsed) && checkReplay(parsed.options, parsed.replaySpeedGiven) &&
                   checkState(parsed.options) && checkListen(parsed)
               ? std::optional<Options>(parsed.options)
               : std::nullopt;
}

} // namespace emulator
