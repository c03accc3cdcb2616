// parag-burnin as an engineer runs it: the real program, its child per port
// and the real printer-link library against several printer emulators at
// once, one of them with faults drawn from a seed. Every count of report.json
// must equal what that port's emulator says it did; the report is read by
// check_report.py (its JSON Schema, the JUnit XML), as a CI system would.
#include "control_channel/tally.h"
#include "harness/child_program.h"
#include "harness/emulator_process.h"
#include "text/whole_number.h"
#include "trace_format/trace_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The status stays -1 when finish() had to kill the program for overrunning its limit. No exit
// status and no 128 + signal equals -1, so a later comparison fails too.
struct Outcome {
    int status = -1; // exit status; 128 + signal when a signal ended it
    std::string output;
    std::string errors;
};

// A file that cannot be opened reads as empty text, not as an error. It reads to the end and never
// asks for a size, so it also serves the /proc files used below.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own folder, emulators and environment. emulator() adds the variable that
// leads the program to that emulator, and start() passes the variables on as they are at that
// moment, so every emulator and extra variable must be set up before start() or run().
class BurninTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so the pattern must be a writable
        // string, and dir_ may be set only afterwards.
        std::string pattern = ::testing::TempDir() + "parag-burnin-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code form does not throw, so a file that cannot be removed does not fail a
        // test whose checks passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // An emulator for port n, with these options.
    harness::EmulatorProcess &emulator(int port, std::vector<std::string> args = {}) {
        // A second call for the same port ends the earlier emulator but leaves its variable in
        // environment_. A test that needs the port again clears both containers first.
        emulators_[port] = std::make_unique<harness::EmulatorProcess>(std::move(args));
        // Port 3 becomes KESTRANE_COM3. The same path is later expected as the port's device in
        // the report.
        environment_.emplace_back("KESTRANE_COM" + std::to_string(port), emulators_[port]->path());
        return *emulators_[port];
    }

    // Starts parag-burnin with args; its output goes to files.
    pid_t start(const std::vector<std::string> &args) {
        const harness::ChildProgram program(BURNIN_PATH, args, environment_);
        // O_TRUNC matters to the tests that run the program several times: each run starts with
        // empty files, so one run's messages are never read as the next one's. Runs must therefore
        // follow one another, each finished before the next starts.
        const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t pid = program.start({harness::ChildProgram::kNullDevice, out, err});
        ::close(out);
        ::close(err);
        return pid;
    }

    // Call once for each start(). The limit turns a hanging program into a test failure instead of
    // a hanging test; tests that stop a long run pass a shorter one.
    Outcome finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
        Outcome outcome;
        const auto status = harness::waitForEnd(pid, limit);
        if (!status) {
            ::kill(pid, SIGKILL);
            // The second wait lets the killed process go before the test continues and TearDown
            // removes the folder it writes to.
            harness::waitForEnd(pid, std::chrono::seconds(5));
            ADD_FAILURE() << "parag-burnin did not end in time";
            return outcome;
        }
        // Exit status 1 stays 1, while an end by SIGKILL (9) becomes 137, so a crash cannot pass
        // for one of the statuses 0, 1, 2 and 4 that the tests expect.
        outcome.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
        // Both files are read only after the program's end, when its text is whole.
        outcome.output = readFile(dir_ / "stdout");
        outcome.errors = readFile(dir_ / "stderr");
        return outcome;
    }

    // For runs that end by themselves. The tests that send signals call start() and finish()
    // separately, to act in between.
    Outcome run(const std::vector<std::string> &args) { return finish(start(args)); }

    // The report of folder, checked by check_report.py: its counts by name.
    std::map<std::string, std::string> report(const fs::path &folder) {
        const harness::ChildProgram checker("/usr/bin/python3",
                                            {CHECK_REPORT_PATH, folder.string(), SCHEMA_PATH});
        const int out = ::open((dir_ / "check").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The checker's lines go to a file to be parsed below; its error output is inherited, so
        // the reason for a refusal shows up in the test's own log.
        const pid_t pid = checker.start(
            {harness::ChildProgram::kNullDevice, out, harness::ChildProgram::kInherited});
        ::close(out);
        const auto status = harness::waitForEnd(pid, std::chrono::seconds(60));
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
        // refusal the caller goes on with whatever lines the checker wrote.
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "check_report.py refused the report in " << folder;
        std::map<std::string, std::string> fields;
        std::istringstream lines(readFile(dir_ / "check"));
        for (std::string line; std::getline(lines, line);) {
            // The line is split at its first equals sign, so a value may hold more of them:
            // "port.1.requests=400" gives the name "port.1.requests" and the value "400". Lines
            // without the sign are passed over.
            const auto mark = line.find('=');
            if (mark != std::string::npos) {
                fields[line.substr(0, mark)] = line.substr(mark + 1);
            }
        }
        return fields;
    }

    // A missing name or a value that is no whole number gives the largest 64-bit number. No real
    // count comes near it, so a comparison for equality fails instead of matching a zero by
    // accident.
    static std::uint64_t count(const std::map<std::string, std::string> &fields,
                               const std::string &name) {
        const auto at = fields.find(name);
        if (at == fields.end()) {
            ADD_FAILURE() << "no " << name << " in the report";
            return ~std::uint64_t{0};
        }
        return whole_number::parse<std::uint64_t>(at->second).value_or(~std::uint64_t{0});
    }

    // Every count of port n equal to its emulator's tally.
    static void expectTally(const std::map<std::string, std::string> &report, int n,
                            const control::Tally &tally) {
        // The checks below are the same for every port; the trace puts the port's number into a
        // failure's message.
        SCOPED_TRACE("port " + std::to_string(n));
        const std::string p = "port." + std::to_string(n) + ".";
        EXPECT_EQ(count(report, p + "requests"), tally.requests);
        // Noise before a reply costs nothing: those replies are positive too.
        EXPECT_EQ(count(report, p + "positive"), tally.clean);
        EXPECT_EQ(count(report, p + "naks"), tally.nak);
        // The emulator keeps three separate counts where the program can only see that no whole
        // reply came in time, so their sum is compared with one field.
        EXPECT_EQ(count(report, p + "receive_timeouts"),
                  tally.silent + tally.unwritten + tally.cutOff);
        EXPECT_EQ(count(report, p + "bad_answers"), tally.broken);
        EXPECT_EQ(count(report, p + "other_errors"), tally.refusedTotal());
        // No run checked here is expected to have trouble sending, so this count must be zero and
        // not merely equal to something.
        EXPECT_EQ(count(report, p + "transmit_timeouts"), 0u);
        // Whatever was not positive is negative, of any kind: 400 requests with 360 clean replies
        // leave 40. This also catches a result that was put in no class at all.
        EXPECT_EQ(count(report, p + "negative"), tally.requests - tally.clean);
    }

    fs::path dir_;
    // Keyed by port number, so a loop over it yields the number needed for the "port.N." names.
    // The pointers keep each emulator at one address, so references returned by emulator() stay
    // good when more are added.
    std::map<int, std::unique_ptr<harness::EmulatorProcess>> emulators_;
    harness::ChildProgram::Environment environment_;
};

// Faults a few percent each, drawn from a fixed seed.
const std::vector<std::string> kFaults = {"--seed",         "7",    "--nak-rate",     "0.04",
                                          "--silent-rate",  "0.01", "--corrupt-rate", "0.04",
                                          "--garbage-rate", "0.05"};

// Nothing about the faults is worked out by hand: the expected numbers are whatever each emulator
// counted. The three ports cover a clean line, a mixture of faults, and a printer that refuses
// everything.
TEST_F(BurninTest, EveryCountOfEveryPortEqualsItsEmulatorsTally) {
    emulator(1);
    emulator(3, kFaults);
    emulator(7, {"--fail", "91=4"}); // every status request refused: other errors
    const fs::path folder = dir_ / "raport";
    const Outcome outcome = run({"--requests", "400", "--report", folder.string(), "1", "3", "7"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    const auto fields = report(folder);
    // at() throws on a name the checker did not print, which ends the test as failed, so a missing
    // field cannot pass for an empty value.
    EXPECT_EQ(fields.at("run.ports"), "3");
    EXPECT_EQ(fields.at("run.verdict"), "passed"); // without --fail-above nothing fails
    EXPECT_EQ(fields.at("run.interrupted"), "False");
    for (const auto &[port, process] : emulators_) {
        // stop() comes after the program's end, so the tally is final.
        const auto tally = process->stop();
        ASSERT_TRUE(tally) << "no tally from the emulator of port " << port;
        // The tally itself is held to 400, or a run that sent nothing would pass, with zero equal
        // to zero everywhere.
        EXPECT_EQ(tally->requests, 400u);
        expectTally(fields, port, *tally);
        EXPECT_EQ(fields.at("port." + std::to_string(port) + ".device"), process->path());
    }
    // The faults really happened, and the refusals came back as result 25.
    EXPECT_GT(count(fields, "port.3.naks"), 0u);
    // Without these lower bounds the equalities above would also hold for a port that had no
    // faults.
    EXPECT_GT(count(fields, "port.3.receive_timeouts"), 0u);
    EXPECT_GT(count(fields, "port.3.bad_answers"), 0u);
    EXPECT_EQ(count(fields, "port.7.result.25"), 400u);
    EXPECT_EQ(fields.at("port.1.last_status"), "32");
    // Port 7 never had a positive result, so it has no status to show. "None", like "False" above,
    // is Python's spelling, as the checker prints it.
    EXPECT_EQ(fields.at("port.7.last_status"), "None");
    EXPECT_EQ(count(fields, "port.1.status_changes"), 0u);
    EXPECT_EQ(count(fields, "port.7.last_error_number"), 25u);
    EXPECT_NE(fields.at("port.3.last_error"), "");
}

// --fail-above: a port whose share of negative results is above the rate
// fails, in report.json, in report.xml and in the exit status.
TEST_F(BurninTest, APortAboveTheThresholdFailsTheRun) {
    emulator(1);
    emulator(2, {"--seed", "3", "--nak-rate", "0.1"});
    emulator(4, {"--fail", "91=4"}); // a share of exactly 1
    struct Case {
        std::string failAbove; // empty: none
        int status;
        std::string verdicts; // of ports 1, 2, 4
    };
    // Only a share strictly above the rate fails. Port 4's share of 1 passes at "1" and fails at
    // "0.999", and port 1's share of 0 passes even at "0". Port 2, with a NAK rate of 0.1, lies
    // well between 0.01 and 0.5, so the exact number of its faults does not matter.
    const Case cases[] = {
        {"", 0, "passed passed passed"},      {"1", 0, "passed passed passed"},
        {"0.999", 1, "passed passed failed"}, {"0.5", 1, "passed passed failed"},
        {"0.01", 1, "passed failed failed"},  {"0", 1, "passed failed failed"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("--fail-above " + c.failAbove);
        // A new folder for each case keeps one run's report from being read as another's. The
        // emulators, in contrast, serve all six runs.
        const fs::path folder = dir_ / ("raport" + std::to_string(n++));
        std::vector<std::string> args = {"--requests", "200", "--report", folder.string()};
        if (!c.failAbove.empty()) {
            args.insert(args.end(), {"--fail-above", c.failAbove});
        }
        // The ports go in last, after the option that only some cases have.
        args.insert(args.end(), {"1", "2", "4"});
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, c.status) << outcome.errors;
        // Not const, because the lookups below use operator[]: a missing verdict becomes empty
        // text and shows up as a mismatch instead of an exception.
        auto fields = report(folder);
        EXPECT_EQ(fields["port.1.verdict"] + " " + fields["port.2.verdict"] + " " +
                      fields["port.4.verdict"],
                  c.verdicts);
        EXPECT_EQ(fields["run.verdict"], c.status == 0 ? "passed" : "failed");
    }
}

// A port that does not open fails, with the library's text, and the others
// run on.
TEST_F(BurninTest, APortThatDoesNotOpenFailsWithTheLibrarysText) {
    emulator(1);
    // The variable is set directly and not through emulator(), with a path inside the test's
    // folder where nothing was created.
    environment_.emplace_back("KESTRANE_COM2", (dir_ / "no-such-device").string());
    const fs::path folder = dir_ / "raport";
    const Outcome outcome = run({"--requests", "50", "--report", folder.string(), "1", "2"});
    // A port that did not open fails the run even without --fail-above.
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    const auto fields = report(folder);
    EXPECT_EQ(fields.at("port.1.verdict"), "passed");
    EXPECT_EQ(count(fields, "port.1.requests"), 50u);
    EXPECT_EQ(fields.at("port.2.verdict"), "failed");
    EXPECT_EQ(count(fields, "port.2.open_result"), 4u);
    // The failed port still has its place in the report, with a count of zero, while port 1 did
    // all its 50 requests.
    EXPECT_EQ(count(fields, "port.2.requests"), 0u);
    EXPECT_NE(fields.at("port.2.open_error").find("urządzenie nie istnieje"), std::string::npos);
}

// The counts of a trace's own events, port by port.
struct TraceCounts {
    // A second count, made from the trace by this test alone, to hold the program's own reading
    // against: results[2][24] is how often port 2 ended with result 24.
    std::map<int, std::map<int, std::uint64_t>> results; // port -> result -> count
    std::map<int, std::uint64_t> maxMs;
};

TraceCounts countTrace(const fs::path &path) {
    TraceCounts counts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto event = trace_format::parseEventLine(line);
        // Only exchanges of sequence 91, the status request, count as requests. Unreadable lines,
        // other events and an exchange without that field are passed over.
        if (!event || event->event != trace_format::kExchange || event->field("sequence") != "91") {
            continue;
        }
        // The three fields must be present, as they are dereferenced unchecked. A port that is not
        // a number is counted under -1, apart from every real port.
        const int port = whole_number::parse<int>(*event->field("port")).value_or(-1);
        const int result = whole_number::parse<int>(*event->field("result")).value_or(-1);
        const auto ms = whole_number::parse<std::uint64_t>(*event->field("ms")).value_or(0);
        ++counts.results[port][result];
        // operator[] starts a new port at 0, so the first exchange needs no special case.
        counts.maxMs[port] = std::max(counts.maxMs[port], ms);
    }
    return counts;
}

// A run traced by the library, then --from-trace on that trace: the same
// counts as the trace's own events, and as the live run's.
TEST_F(BurninTest, AReportFromATraceCountsTheTracesOwnEvents) {
    emulator(2, kFaults);
    emulator(5, {"--seed", "9", "--nak-rate", "0.05", "--corrupt-rate", "0.05"});
    const fs::path trace = dir_ / "site.trace";
    // Must be set before the live run, which writes the trace that the second run reads.
    environment_.emplace_back("KESTRANE_TRACE", trace.string());
    const fs::path live = dir_ / "live";
    ASSERT_EQ(run({"--requests", "300", "--report", live.string(), "2", "5"}).status, 0);
    const fs::path replayed = dir_ / "from-trace";
    // No ports are given: they come from the trace, and naming one beside --from-trace is a usage
    // error.
    const Outcome outcome = run({"--from-trace", trace.string(), "--report", replayed.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    const auto fromTrace = report(replayed);
    const auto fromLive = report(live);
    EXPECT_EQ(fromTrace.at("run.source"), "trace");
    EXPECT_EQ(fromTrace.at("run.ports"), "2");
    const TraceCounts events = countTrace(trace);
    for (int port : {2, 5}) {
        SCOPED_TRACE("port " + std::to_string(port));
        const std::string p = "port." + std::to_string(port) + ".";
        std::uint64_t requests = 0;
        for (const auto &[result, n] : events.results.at(port)) {
            requests += n;
            // Each result number is compared separately, so two results swapped within the same
            // class would still be noticed.
            EXPECT_EQ(count(fromTrace, p + "result." + std::to_string(result)), n);
        }
        EXPECT_EQ(count(fromTrace, p + "requests"), requests);
        // Ties the trace to the run: every one of the 300 requests of each port must have left an
        // event.
        EXPECT_EQ(requests, 300u);
        EXPECT_EQ(fromTrace.at(p + "device"), emulators_.at(port)->path());
        // The trace holds whole milliseconds, so the replay's maximum must match exactly. The
        // times are not compared with the live run's, and are missing from the names below.
        EXPECT_EQ(std::stod(fromTrace.at(p + "answer_ms.max")),
                  static_cast<double>(events.maxMs.at(port)));
        for (const char *name : {"positive", "negative", "naks", "bad_answers", "receive_timeouts",
                                 "other_errors", "status_changes", "last_status"}) {
            EXPECT_EQ(fromTrace.at(p + name), fromLive.at(p + name)) << name;
        }
        // tally() and not stop(): the emulators have been up during the replay too, and an
        // unchanged tally shows that the replay asked the printers nothing.
        expectTally(fromTrace, port, *emulators_.at(port)->tally());
    }
}

// A trace written by hand where the bytes matter: a reply with noise before
// it, a status that changes, every kind of result, a call with no port open,
// lines that are not the format's and one longer than a line may be.
TEST_F(BurninTest, AReportFromAHandWrittenTraceSortsEveryResult) {
    const fs::path trace = dir_ / "hand.trace";
    {
        std::ofstream out(trace, std::ios::binary);
        const std::string t = "2026-12-16T07:03:2";
        // Writes one status request on port 2. The time in t breaks off inside the seconds, so
        // second 1 gives :21 and second 4 gives :24. Only a result other than 0 gets an error
        // text.
        const auto exchange = [&](int second, const std::string &received, int result, int ms) {
            out << t << second
                << ".000Z exchange port=2 sequence=91 mode=2 request=02015B02000019BE03"
                << " sent=0 received=" << received << " result=" << result << " ms=" << ms
                << (result ? " error=\"x\"" : "") << "\n";
        };
        out << "kestrane-trace 1\n";
        out << t << "0.000Z session pid=1\n";
        // A call with no port open: it must count for no port and must not add one to run.ports.
        out << t
            << "0.000Z exchange port=- sequence=91 mode=2 request=- sent=- received=- "
               "result=26 ms=0 error=\"Port nie jest otwarty (sekwencja 91)\"\n";
        out << t
            << "0.001Z open port=2 device=\"/dev/pts/1\" baud=19200 timeout-a=2 timeout-b=2 "
               "result=0 ms=0\n";
        exchange(1, "0:060200010020DD4603", 0, 3);             // status 0x20
        exchange(1, "1:73EDEE43C099060800010020730003", 0, 5); // noise, then 0x20
        exchange(2, "0:1504000000314E03", 24, 0);
        exchange(2, "-", 21, 2001);
        exchange(3, "5:06010001002055A803", 23, 5);
        exchange(3, "-", 20, 2000);
        exchange(4, "0:060E0700000AA303", 25, 1);
        exchange(4, "-", 28, 0);
        // This line and the overlong one after it are the two that the program must report as
        // skipped.
        out << "not a line of the trace\n";
        out << std::string(2 * 1024 * 1024, 'x') << "\n";
        // A readable event that is not an exchange: it adds neither to the skipped lines nor to
        // the requests.
        out << t << "5.000Z line-lost port=2 device=\"/dev/pts/1\" error=\"x\"\n";
        // A refusal in another sequence. It has result 25 as well, so if it were counted,
        // result.25 would be 2 and the requests 9.
        out << t
            << "6.000Z exchange port=2 sequence=37 mode=1 request=020E250100009F6203 sent=0 "
               "received=0:060E0700000AA303 result=25 ms=0 error=\"x\"\n";
        out << t << "7.000Z close port=2 result=0 ms=0\n";
    }
    const fs::path folder = dir_ / "raport";
    const Outcome outcome = run({"--from-trace", trace.string(), "--report", folder.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_NE(outcome.errors.find("pominięto 2 nieczytelnych wierszy"), std::string::npos)
        << outcome.errors;
    const auto fields = report(folder);
    EXPECT_EQ(fields.at("run.ports"), "1");
    // From the session line at second 20 to the close at second 27.
    EXPECT_EQ(fields.at("run.duration_seconds"), "7");
    EXPECT_EQ(fields.at("port.2.device"), "/dev/pts/1");
    // Eight exchanges of sequence 91 remain: two with result 0, and one each with 24, 21, 23, 20,
    // 25 and 28. The last two are the other errors, and 28, the latest, is the last error number.
    // Both positive replies carry status 0x20, so the last status is 32 with no change.
    const std::pair<const char *, std::uint64_t> expected[] = {
        {"requests", 8},          {"positive", 2},    {"negative", 6},     {"transmit_timeouts", 1},
        {"receive_timeouts", 1},  {"bad_answers", 1}, {"naks", 1},         {"other_errors", 2},
        {"result.25", 1},         {"result.28", 1},   {"last_status", 32}, {"status_changes", 0},
        {"last_error_number", 28}};
    for (const auto &[name, value] : expected) {
        EXPECT_EQ(count(fields, std::string("port.2.") + name), value) << name;
    }
    // The longest time belongs to the exchange that ended with result 21, so failed exchanges
    // count in the answer times too.
    EXPECT_EQ(fields.at("port.2.answer_ms.max"), "2001");
}

// --receipt-every: the block-mode receipt printed at its interval, counted;
// the emulator printed exactly those, and took five sequences for each.
TEST_F(BurninTest, ReceiptsAtTheirIntervalAreCountedAsTheEmulatorPrintedThem) {
    harness::EmulatorProcess &printer = emulator(1);
    const fs::path trace = dir_ / "receipts.trace";
    environment_.emplace_back("KESTRANE_TRACE", trace.string());
    const fs::path folder = dir_ / "raport";
    const Outcome outcome =
        run({"--duration", "3s", "--receipt-every", "1s", "--report", folder.string(), "1"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const auto fields = report(folder);
    const std::uint64_t printed = count(fields, "port.1.receipts_printed");
    // Three seconds at one receipt a second give three at most; one fewer is allowed, as the last
    // may fall at the very end of the run.
    EXPECT_GE(printed, 2u);
    EXPECT_LE(printed, 3u);
    EXPECT_EQ(count(fields, "port.1.receipts_failed"), 0u);
    const auto tally = printer.stop();
    ASSERT_TRUE(tally);
    // The emulator counts a receipt's sequences among its requests and the report does not: three
    // receipts add 15 to the emulator's side.
    EXPECT_EQ(tally->requests, count(fields, "port.1.requests") + 5 * printed);
    const std::string paper = printer.printout();
    std::size_t lines = 0;
    for (std::size_t at = paper.find("KASZKA MANNA"); at != std::string::npos;
         at = paper.find("KASZKA MANNA", at + 1)) {
        ++lines;
    }
    // Each receipt has the article's name on it twice, so three receipts give six finds. This
    // checks the paper itself and not only the counts.
    EXPECT_EQ(lines, 2 * printed) << paper;

    const fs::path replayed = dir_ / "from-trace";
    ASSERT_EQ(run({"--from-trace", trace.string(), "--report", replayed.string()}).status, 0);
    const auto fromTrace = report(replayed);
    // The replay has to recognize the receipts from their exchanges in the trace, and must keep
    // them out of the requests just as the live run does.
    EXPECT_EQ(count(fromTrace, "port.1.receipts_printed"), printed);
    EXPECT_EQ(count(fromTrace, "port.1.requests"), count(fields, "port.1.requests"));
}

// The children of a process, as /proc lists them.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // The file lists the children started by the process's main thread, as numbers with spaces
    // between them. For a process that has gone it cannot be opened, and the result is empty.
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

// A stop in the middle of a long run: the report of what was done, complete
// and exact, and an exit status that says the run did not end by itself.
TEST_F(BurninTest, AStopSignalMidRunWritesACompleteReportAndFailsTheRun) {
    struct Case {
        const char *name;
        int signal;
        bool toChildrenToo; // as a terminal's Ctrl+C reaches the whole group
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.toChildrenToo ? " to every process" : ""));
        // Each case starts with new emulators, whose tallies begin at zero, and with only their
        // variables. Both containers are cleared together, or the old variables would still name
        // the ended emulators.
        emulators_.clear();
        environment_.clear();
        emulator(1);
        emulator(2, kFaults);
        const fs::path folder = dir_ / ("raport" + std::to_string(n++));
        const pid_t pid = start({"--duration", "1h", "--report", folder.string(), "1", "2"});
        // Both ports under way.
        for (int wait = 0; wait < 500; ++wait) {
            const auto one = emulators_.at(1)->tally();
            const auto two = emulators_.at(2)->tally();
            // Up to 500 rounds of 20 ms, about ten seconds. If the ports are slower the loop just
            // ends, and the checks of more than 100 requests below fail.
            if (one && two && one->requests > 100 && two->requests > 100) {
                break;
            }
            ::usleep(20'000);
        }
        // Listed before the signal is sent, because afterwards the children may already have
        // ended.
        const std::vector<pid_t> children = childrenOf(pid);
        EXPECT_EQ(children.size(), 2u);
        ::kill(pid, c.signal);
        if (c.toChildrenToo) {
            for (pid_t child : children) {
                ::kill(child, c.signal);
            }
        }
        // The run was to last an hour, so an end within 30 seconds can only come from the signal.
        const Outcome outcome = finish(pid, std::chrono::seconds(30));
        // Status 4 tells an interrupted run from one that passed (0), failed (1) or was refused
        // (2).
        EXPECT_EQ(outcome.status, 4) << outcome.errors;
        ASSERT_TRUE(fs::exists(folder / "report.json"));
        const auto fields = report(folder);
        EXPECT_EQ(fields.at("run.interrupted"), "True");
        EXPECT_EQ(fields.at("run.interrupted_by"), c.name);
        for (const auto &[port, process] : emulators_) {
            const auto tally = process->stop();
            ASSERT_TRUE(tally);
            EXPECT_GT(tally->requests, 100u);
            // The counts must be exact even here: a request that the printer took just before the
            // stop may not be missing from the report.
            expectTally(fields, port, *tally);
        }
        // Nothing but the three files is left in the folder.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"report.html", "report.json", "report.xml"}));
    }
}

// A port's process killed in the middle of the run: its port fails with the
// reason and keeps the latest whole report the process sent (never more than
// its printer saw); the other ports run on and are counted exactly.
TEST_F(BurninTest, APortsProcessKilledMidRunFailsThatPortAlone) {
    emulator(1);
    emulator(2, kFaults);
    const fs::path folder = dir_ / "raport";
    const pid_t pid = start({"--duration", "1h", "--report", folder.string(), "1", "2"});
    std::vector<pid_t> children;
    // The two children need not appear at the same moment, so the list is read afresh for up to
    // five seconds until it holds both.
    for (int wait = 0; wait < 500 && children.size() < 2; ++wait) {
        children = childrenOf(pid);
        ::usleep(10'000);
    }
    ASSERT_EQ(children.size(), 2u);
    // Both under way for a while: the first whole reports have gone out.
    for (int wait = 0; wait < 500; ++wait) {
        const auto one = emulators_.at(1)->tally();
        const auto two = emulators_.at(2)->tally();
        if (one && two && one->requests > 100 && two->requests > 100) {
            break;
        }
        ::usleep(20'000);
    }
    ::usleep(500'000);
    // Which child runs port 1: the one whose command line names it.
    pid_t portOne = -1;
    for (pid_t child : children) {
        std::string cmdline = readFile("/proc/" + std::to_string(child) + "/cmdline");
        // /proc separates the arguments with null bytes. As spaces they can be searched, and the
        // space after the 1 in the search keeps port 10 from matching.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("--run-port 1 ") != std::string::npos) {
            portOne = child;
        }
    }
    // This must stop the test: kill() with -1 would signal every process the user may signal.
    ASSERT_GT(portOne, 0);
    ::kill(portOne, SIGKILL);
    ::usleep(300'000);
    ::kill(pid, SIGINT);
    const Outcome outcome = finish(pid, std::chrono::seconds(30));
    // The interruption decides the status: 4, although a failed port alone would give 1.
    EXPECT_EQ(outcome.status, 4) << outcome.errors;

    const auto fields = report(folder);
    EXPECT_EQ(fields.at("port.1.verdict"), "failed");
    EXPECT_NE(fields.at("port.1.verdict_reason").find("proces portu"), std::string::npos);
    EXPECT_EQ(fields.at("port.2.verdict"), "passed");
    const auto one = emulators_.at(1)->stop();
    const auto two = emulators_.at(2)->stop();
    ASSERT_TRUE(one && two);
    EXPECT_GT(count(fields, "port.1.requests"), 0u);
    // Port 1 is only bounded. More than zero shows that an earlier report was kept, and the
    // printer may have taken further requests between that report and the kill. Port 2, below,
    // must match exactly.
    EXPECT_LE(count(fields, "port.1.requests"), one->requests);
    expectTally(fields, 2, *two);
}

// Usage errors: status 2 and a one-line reason before anything runs (no
// report folder made, no emulator asked anything).
TEST_F(BurninTest, BadInputIsRefusedBeforeAnythingRuns) {
    // A working printer stands ready on port 1, so its tally can show at the end that no refused
    // command reached it.
    harness::EmulatorProcess &printer = emulator(1);
    std::ofstream(dir_ / "plain-file") << "x";
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const std::string folder = (dir_ / "raport").string();
    // A folder below a plain file can never be created, whatever the user's rights.
    const std::string underFile = (dir_ / "plain-file" / "raport").string();
    struct Case {
        std::vector<std::string> args;
        std::string reason; // a part of the line
    };
    // The reasons tell similar mistakes apart: 0 and 257 are numbers out of range, while x1 is no
    // number at all.
    const Case cases[] = {
        {{"--requests", "5", "--report", folder, "--bogus", "1"}, "nieznana opcja --bogus"},
        {{"--requests", "5", "--report", folder, "0"}, "numer portu 0 poza zakresem"},
        {{"--requests", "5", "--report", folder, "257"}, "numer portu 257 poza zakresem"},
        {{"--requests", "5", "--report", folder, "x1"}, "niepoprawny numer portu: x1"},
        {{"--requests", "5", "--report", folder, "1", "1"}, "port 1 podany dwa razy"},
        {{"--duration", "10x", "--report", folder, "1"}, "niepoprawny czas --duration 10x"},
        {{"--duration", "0s", "--report", folder, "1"}, "niepoprawny czas --duration 0s"},
        {{"--duration", "m", "--report", folder, "1"}, "niepoprawny czas --duration m"},
        {{"--duration", "10s", "--receipt-every", "1.5s", "--report", folder, "1"},
         "niepoprawny czas --receipt-every 1.5s"},
        {{"--duration", "10s", "--requests", "5", "--report", folder, "1"},
         "dokładnie jedna z opcji"},
        {{"--report", folder, "1"}, "dokładnie jedna z opcji"},
        {{"--requests", "5", "1"}, "brak opcji --report"},
        {{"--requests", "5", "--report", folder}, "brak portów"},
        {{"--requests", "0", "--report", folder, "1"}, "niepoprawna liczba zapytań"},
        {{"--requests", "5", "--fail-above", "1.5", "--report", folder, "1"},
         "niepoprawny próg --fail-above 1.5"},
        {{"--requests", "5", "--fail-above", "nan", "--report", folder, "1"},
         "niepoprawny próg --fail-above nan"},
        {{"--requests", "5", "--timeout", "-1", "--report", folder, "1"},
         "niepoprawny czas oczekiwania --timeout -1"},
        {{"--requests", "5", "--baud", "fast", "--report", folder, "1"},
         "niepoprawna prędkość --baud fast"},
        {{"--requests", "5", "--report"}, "opcja --report wymaga wartości"},
        {{"--requests", "5", "--report", underFile, "1"}, "katalogu raportu"},
        {{"--from-trace", (dir_ / "missing.trace").string(), "--report", folder},
         "nie można otworzyć śladu"},
        {{"--from-trace", (dir_ / "plain-file").string(), "--report", folder},
         "to nie jest ślad biblioteki"},
        {{"--from-trace", (dir_ / "plain-file").string(), "--report", folder, "1"}, "bez portów"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args) {
            line += arg + " ";
        }
        SCOPED_TRACE(line);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 2);
        // Only the first line is examined; without a line end, find() gives npos and substr()
        // takes the whole text.
        const std::string first = outcome.errors.substr(0, outcome.errors.find('\n'));
        // Searching backwards from position 0 can match only at the start, so this tests how the
        // line begins.
        EXPECT_EQ(first.rfind("parag-burnin: ", 0), 0u) << outcome.errors;
        EXPECT_NE(first.find(c.reason), std::string::npos) << outcome.errors;
        // Checked after every case, since they share the folder: one left behind is blamed on the
        // command that made it.
        EXPECT_FALSE(fs::exists(folder));
    }
    const auto tally = printer.stop();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 0u);
}

} // namespace
