// burnin-scaling: parag-burnin on 1, 4 and 16 ports at once, each against an
// emulator of its own (a process on its own pseudo-terminal), with the line
// paced at a real speed and unpaced. Prints the time of N requests per port
// with many ports against one port alone (the goal: each port of a rack at
// the pace it has alone, ratio >= 0.9), and the runner's own CPU time per
// request (its parent and its port processes) against the line's time per
// request. Confined to two processors by default, as a small service PC.
#include "harness/child_program.h"
#include "harness/emulator_process.h"
#include "harness/temp_path.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Settings {
    std::vector<int> portCounts = {1, 4, 16};
    long pacedRequests = 300;
    long unpacedRequests = 5000;
    int pace = 9600;
    int cores = 2;
};

struct RunFigures {
    bool ok = false;
    double runSeconds = 0;  // the run as report.json times it
    double wallSeconds = 0; // the program from start to exit, report included
    double cpuSeconds = 0;  // user + system of the runner and its port processes
    long requests = 0;      // all ports together, as report.json counts them
    long negative = 0;
};

double cpuOfReapedChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sum of every "key": N of report.json's ports (the options' own
// "requests" comes first and is skipped).
long sumOf(const std::string &json, const std::string &key) {
    const std::size_t ports = json.find("\"ports\": [\n");
    long sum = 0;
    const std::string pattern = "\"" + key + "\": ";
    for (std::size_t at = json.find(pattern, ports);
         ports != std::string::npos && at != std::string::npos; at = json.find(pattern, at + 1)) {
        sum += std::atol(json.c_str() + at + pattern.size());
    }
    return sum;
}

double numberOf(const std::string &json, const std::string &key) {
    const std::string pattern = "\"" + key + "\": ";
    const std::size_t at = json.find(pattern);
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + pattern.size());
}

RunFigures runBurnin(int ports, long requests, const std::vector<std::string> &emulatorArgs) {
    std::vector<std::unique_ptr<harness::EmulatorProcess>> emulators;
    harness::ChildProgram::Environment environment;
    std::vector<std::string> args = {"--requests", std::to_string(requests), "--timeout", "1",
                                     "--report"};
    const std::string report = harness::uniqueTempPath("burnin-scaling");
    args.push_back(report);
    for (int port = 1; port <= ports; ++port) {
        emulators.push_back(std::make_unique<harness::EmulatorProcess>(emulatorArgs));
        environment.push_back({"KESTRANE_COM" + std::to_string(port), emulators.back()->path()});
        args.push_back(std::to_string(port));
    }
    RunFigures figures;
    const harness::ChildProgram burnin(PARAG_BURNIN_PATH, args, environment);
    const double cpuBefore = cpuOfReapedChildren();
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid =
        burnin.start({harness::ChildProgram::kNullDevice, harness::ChildProgram::kNullDevice,
                      harness::ChildProgram::kInherited});
    const std::optional<int> status = harness::waitForEnd(pid, std::chrono::hours(2));
    figures.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Only parag-burnin has been reaped since: the emulators still run.
    figures.cpuSeconds = cpuOfReapedChildren() - cpuBefore;
    std::ifstream in(fs::path(report) / "report.json");
    std::stringstream json;
    json << in.rdbuf();
    figures.requests = sumOf(json.str(), "requests");
    figures.negative = sumOf(json.str(), "negative");
    figures.runSeconds = numberOf(json.str(), "duration_seconds");
    figures.ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                 figures.requests == long(ports) * requests && figures.runSeconds > 0;
    std::error_code ignored;
    fs::remove_all(report, ignored);
    return figures;
}

// Keeps this process and all it starts to the first `cores` processors it
// may use.
bool confineTo(int cores) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return taken == cores && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

// Runs each port count with the emulators started with emulatorArgs;
// false when a run failed.
bool compare(const Settings &settings, const char *title, long requests,
             const std::vector<std::string> &emulatorArgs) {
    std::printf("\n%s: %ld requests per port\n", title, requests);
    std::printf("%6s %9s %9s %11s %8s %12s %12s %11s\n", "ports", "run s", "wall s", "req/s/port",
                "ratio", "line ms/req", "CPU us/req", "CPU fixed s");
    double alone = 0;
    bool ok = true;
    for (int ports : settings.portCounts) {
        // The start, the processes and the report cost the same whatever
        // the requests: measured with one request per port, unpaced, and
        // taken off.
        const RunFigures fixed = runBurnin(ports, 1, {});
        const RunFigures run = runBurnin(ports, requests, emulatorArgs);
        if (!run.ok) {
            std::printf("%6d   the run failed (requests %ld of %ld)\n", ports, run.requests,
                        long(ports) * requests);
            ok = false;
            continue;
        }
        if (alone == 0) {
            alone = run.runSeconds;
        }
        // Each port ran the same requests: its rate against the first count's.
        const double ratio = alone / run.runSeconds;
        std::printf("%6d %9.2f %9.2f %11.1f %8.3f %12.3f %12.1f %11.3f%s\n", ports, run.runSeconds,
                    run.wallSeconds, double(requests) / run.runSeconds, ratio,
                    1000.0 * run.runSeconds / double(requests),
                    1e6 * (run.cpuSeconds - fixed.cpuSeconds) /
                        double(run.requests - fixed.requests),
                    fixed.cpuSeconds, run.negative > 0 ? "  (negative results!)" : "");
    }
    return ok;
}

bool parseList(const std::string &text, std::vector<int> &out) {
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int value = std::atoi(item.c_str());
        if (value < 1 || value > 64) {
            return false;
        }
        out.push_back(value);
    }
    return !out.empty();
}

int usage() {
    std::fprintf(stderr,
                 "usage: burnin-scaling [--ports 1,4,16] [--paced-requests N] "
                 "[--unpaced-requests N] [--pace BAUD] [--cores N]\n"
                 "  N 1 or more (0 skips that comparison), BAUD 300..4000000, cores 1..64\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        const long number = std::atol(value.c_str());
        if (option == "--ports") {
            if (!parseList(value, settings.portCounts)) {
                return usage();
            }
        } else if (option == "--paced-requests" && number >= 0) {
            settings.pacedRequests = number;
        } else if (option == "--unpaced-requests" && number >= 0) {
            settings.unpacedRequests = number;
        } else if (option == "--pace" && number >= 300 && number <= 4000000) {
            settings.pace = int(number);
        } else if (option == "--cores" && number >= 1 && number <= 64) {
            settings.cores = int(number);
        } else {
            return usage();
        }
    }
    if (!confineTo(settings.cores)) {
        std::fprintf(stderr, "burnin-scaling: cannot confine the run to %d processors\n",
                     settings.cores);
        return 1;
    }
    std::printf("parag-burnin against one emulator per port, on %d processors\n", settings.cores);
    bool ok = true;
    if (settings.pacedRequests > 0) {
        const std::string title = "paced at " + std::to_string(settings.pace) + " baud";
        ok &= compare(settings, title.c_str(), settings.pacedRequests,
                      {"--pace", std::to_string(settings.pace)});
    }
    if (settings.unpacedRequests > 0) {
        ok &= compare(settings, "unpaced", settings.unpacedRequests, {});
    }
    std::printf("\nratio: the rate of each port against one port alone (goal >= 0.9);\n"
                "CPU: the runner's own (parent and port processes) per request, its fixed cost\n"
                "(start, port processes, the report with its plots) measured with one request\n"
                "per port and taken off.\n");
    return ok ? 0 : 1;
}
