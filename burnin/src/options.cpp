/*
 * Turns the command line into a command or a usage error in Polish. parseCommandLine reads the
 * arguments from left to right through one Reader, checks each value as it comes, and checks which
 * options go together only at the end. A command line that starts with kPortRunOption goes to
 * parsePortRun instead, which reads what portRunArguments writes for one port. Those two must keep
 * the same option names and units: people give durations with a unit letter, while a port's run
 * gets milliseconds.
 */
#include "options.h"

#include "text/whole_number.h"

#include <charconv>
#include <cmath>
#include <set>

namespace burnin {

namespace {

constexpr int kMaxPort = 256;
// A day at most for the time-out, a year for a run: anything longer is a typo.
constexpr int kMaxTimeoutSeconds = 86400;
// 366 days, so a leap year fits. parseDuration applies it to --duration and --receipt-every alike.
constexpr std::int64_t kMaxDurationSeconds = 366LL * 86400;

std::optional<double> parseRate(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number, so "1%" is refused. The test for a finite value is needed
    // because from_chars also reads "nan", which passes both range comparisons.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0 || value > 1) {
        return std::nullopt;
    }
    return value;
}

// The value after an option, or a usage error saying it is missing.
struct Reader {
    // A reference, so the arguments must outlive the reader.
    const std::vector<std::string> &args;
    std::size_t next = 0;

    bool done() const { return next >= args.size(); }
    // Call only when done() is false; there is no check here.
    const std::string &take() { return args[next++]; }
    std::optional<std::string> value() {
        if (done()) {
            return std::nullopt;
        }
        return take();
    }
};

UsageError missingValue(const std::string &option) {
    return {"opcja " + option + " wymaga wartości"};
}

Command parsePortRun(Reader &reader) {
    PortRunOptions options;
    const auto port = reader.value();
    // A missing port number and one that cannot be read end in the same error.
    const auto number = port ? whole_number::parse<int>(*port) : std::nullopt;
    if (!number) {
        return UsageError{"opcja --run-port wymaga numeru portu"};
    }
    options.port = *number;
    while (!reader.done()) {
        const std::string option = reader.take();
        const auto value = reader.value();
        if (!value) {
            return missingValue(option);
        }
        // Every option here takes a whole number from 0 up, so the value is checked once, before
        // the name is looked at. An unknown option with a bad value is therefore reported for its
        // value.
        const auto whole = whole_number::parse<std::int64_t>(*value);
        if (!whole || *whole < 0) {
            return UsageError{"niepoprawna wartość opcji " + option + ": " + *value};
        }
        if (option == "--baud") {
            options.baud = static_cast<int>(*whole);
        } else if (option == "--timeout") {
            options.timeoutSeconds = static_cast<int>(*whole);
        } else if (option == "--requests") {
            options.requests = static_cast<std::uint64_t>(*whole);
        } else if (option == "--duration-ms") {
            options.durationMs = *whole;
        } else if (option == "--receipt-every-ms") {
            options.receiptEveryMs = *whole;
        } else if (option == "--start-ms") {
            options.startMs = *whole;
        } else {
            return UsageError{"nieznana opcja " + option};
        }
    }
    return PortRunCommand{options};
}

} // namespace

std::optional<std::int64_t> parseDuration(std::string_view text) {
    // At least one digit and the unit letter; a bare "30" is refused below because it ends in no
    // unit.
    if (text.size() < 2) {
        return std::nullopt;
    }
    std::int64_t unit = 0;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
        unit = 86400;
        break;
    default:
        return std::nullopt;
    }
    const auto count = whole_number::parse<std::int64_t>(text.substr(0, text.size() - 1));
    // Compared by division, before the multiplication, so that a huge count cannot overflow. For
    // days the limit is 31622400 / 86400 = 366: "366d" passes and "367d" does not.
    if (!count || *count <= 0 || *count > kMaxDurationSeconds / unit) {
        return std::nullopt;
    }
    // "8h" gives 8 * 3600 = 28800 seconds.
    return *count * unit;
}

Command parseCommandLine(const std::vector<std::string> &args) {
    Reader reader{args};
    // Looked for in the first place only; anywhere else it is refused as an unknown option.
    if (!args.empty() && args.front() == kPortRunOption) {
        reader.take();
        return parsePortRun(reader);
    }
    RunOptions options;
    bool reportGiven = false;
    std::set<int> seen;
    while (!reader.done()) {
        const std::string arg = reader.take();
        // A dash followed by a digit is not taken for an option, so "-5" is reported as a bad port
        // number, as is a lone dash.
        if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            // Unknown names are refused before a value is taken, so the error names the option
            // itself. A new option has to be added to this list as well as to the branches below.
            if (arg != "--baud" && arg != "--timeout" && arg != "--duration" &&
                arg != "--requests" && arg != "--receipt-every" && arg != "--fail-above" &&
                arg != "--report" && arg != "--from-trace") {
                return UsageError{"nieznana opcja " + arg};
            }
            // The next argument is the value whatever it looks like, even when it starts with a
            // dash. An option given twice keeps its last value.
            const auto value = reader.value();
            if (!value) {
                return missingValue(arg);
            }
            if (arg == "--baud") {
                const auto baud = whole_number::parse<int>(*value);
                if (!baud || *baud <= 0) {
                    return UsageError{"niepoprawna prędkość --baud " + *value};
                }
                options.baud = *baud;
            } else if (arg == "--timeout") {
                const auto timeout = whole_number::parse<int>(*value);
                // 0 is allowed here, unlike for --baud and --requests.
                if (!timeout || *timeout < 0 || *timeout > kMaxTimeoutSeconds) {
                    return UsageError{"niepoprawny czas oczekiwania --timeout " + *value +
                                      " (sekundy, od 0 do 86400)"};
                }
                options.timeoutSeconds = *timeout;
            } else if (arg == "--duration" || arg == "--receipt-every") {
                const auto seconds = parseDuration(*value);
                if (!seconds) {
                    return UsageError{"niepoprawny czas " + arg + " " + *value +
                                      " (np. 30s, 10m, 8h)"};
                }
                (arg == "--duration" ? options.durationSeconds : options.receiptEverySeconds) =
                    *seconds;
            } else if (arg == "--requests") {
                const auto requests = whole_number::parse<std::uint64_t>(*value);
                if (!requests || *requests == 0) {
                    return UsageError{"niepoprawna liczba zapytań --requests " + *value};
                }
                options.requests = *requests;
            } else if (arg == "--fail-above") {
                const auto rate = parseRate(*value);
                if (!rate) {
                    return UsageError{"niepoprawny próg --fail-above " + *value +
                                      " (udział od 0 do 1, np. 0.01)"};
                }
                options.failAbove = *rate;
            } else if (arg == "--report") {
                if (value->empty()) {
                    return UsageError{"pusta nazwa katalogu --report"};
                }
                options.reportDirectory = *value;
                reportGiven = true;
            } else {
                // Only --from-trace is left here, as the list above lets no other name through.
                if (value->empty()) {
                    return UsageError{"pusta nazwa pliku --from-trace"};
                }
                options.fromTrace = *value;
            }
            continue;
        }
        const auto port = whole_number::parse<int>(arg);
        if (!port) {
            return UsageError{"niepoprawny numer portu: " + arg};
        }
        if (*port < 1 || *port > kMaxPort) {
            return UsageError{"numer portu " + arg + " poza zakresem (dozwolone od 1 do 256)"};
        }
        // insert reports whether the number was new. The set holds numbers, not texts, while
        // options.ports keeps the order given.
        if (!seen.insert(*port).second) {
            return UsageError{"port " + arg + " podany dwa razy"};
        }
        options.ports.push_back(*port);
    }
    if (!reportGiven) {
        return UsageError{"brak opcji --report KATALOG"};
    }
    if (!options.fromTrace.empty()) {
        // --baud, --timeout and --fail-above are not refused along with a trace.
        if (!options.ports.empty() || options.durationSeconds || options.requests ||
            options.receiptEverySeconds) {
            return UsageError{"--from-trace bierze porty i czasy ze śladu: bez portów, "
                              "--duration, --requests i --receipt-every"};
        }
        return TraceCommand{options};
    }
    if (options.ports.empty()) {
        return UsageError{"brak portów (np. 1 2 3 4)"};
    }
    // Equal means both given or neither, and both cases are errors.
    if (options.durationSeconds.has_value() == options.requests.has_value()) {
        return UsageError{"potrzebna dokładnie jedna z opcji --duration D i --requests N"};
    }
    return RunCommand{options};
}

std::vector<std::string> portRunArguments(const RunOptions &options, int port,
                                          std::int64_t startMs) {
    // The option for a port's run must come first, because parseCommandLine looks for it only
    // there; the port number follows it directly.
    std::vector<std::string> args = {std::string(kPortRunOption),
                                     std::to_string(port),
                                     "--baud",
                                     std::to_string(options.baud),
                                     "--timeout",
                                     std::to_string(options.timeoutSeconds),
                                     "--start-ms",
                                     std::to_string(startMs)};
    // Options that were not given are left out. The fail threshold and the report directory are
    // not passed on, and parsePortRun knows no option for them.
    if (options.requests) {
        args.insert(args.end(), {"--requests", std::to_string(*options.requests)});
    }
    if (options.durationSeconds) {
        // Seconds become milliseconds: --duration 30s arrives as --duration-ms 30000. The longest
        // duration, 366 days, is 31622400000 ms, which needs the 64-bit type.
        args.insert(args.end(), {"--duration-ms", std::to_string(*options.durationSeconds * 1000)});
    }
    if (options.receiptEverySeconds) {
        args.insert(args.end(),
                    {"--receipt-every-ms", std::to_string(*options.receiptEverySeconds * 1000)});
    }
    return args;
}

} // namespace burnin
