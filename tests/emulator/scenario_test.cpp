// Scenario files carried out by the real emulator, seen through the real
// printer-link library and the control channel: each trigger and action, a
// rule's effect before its request's answer, determinism under a seed, the
// control channel's scenario commands, and every file of docs/scenarios.
#include "control_channel/tally.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "printer/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::ControlClient;
using harness::EmulatorProcess;
using harness::uniqueTempPath;
using harness::library::Blocks;
using harness::library::send;
using harness::library::statusRequest;

std::string writeFile(const std::string &text) {
    const std::string path = uniqueTempPath("scenario");
    std::ofstream(path) << text;
    return path;
}

int beginReceipt() {
    Blocks blocks;
    blocks.params[0] = 0x10;
    blocks.params[1] = 0x27;
    return send(printer::kBeginReceipt, blocks);
}

int saleLine() {
    Blocks blocks;
    harness::library::fillSaleLine(blocks);
    return send(printer::kSaleLine, blocks);
}

int controlPrintout() {
    Blocks blocks;
    return send(printer::kControlPrintout, blocks);
}

// Whether the library's last error names the printer error number.
bool lastErrorNames(int printerError) {
    return harness::library::lastErrorText().find("nr " + std::to_string(printerError) + " ") !=
           std::string::npos;
}

// The emulator following a scenario file, with its control channel; the
// library's port 1 on its line.
class Scenario : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
        std::filesystem::remove(rulesPath);
    }

    void start(const std::string &rules) {
        rulesPath = writeFile(rules);
        socketPath = uniqueTempPath("control");
        emulator = std::make_unique<EmulatorProcess>(
            std::vector<std::string>{"--scenario", rulesPath, "--control", socketPath});
        client = std::make_unique<ControlClient>(socketPath);
        ASSERT_TRUE(client->connected());
        ASSERT_EQ(harness::library::openOn(emulator->path()), KESTRANE_OK);
    }

    std::string status() { return client->command("status"); }

    std::string rulesPath;
    std::string socketPath;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<ControlClient> client;
};

TEST_F(Scenario, RequestRuleTakesEffectBeforeItsRequestIsAnswered) {
    start("at request 3: cover-open on\n");
    Blocks blocks;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        EXPECT_EQ(blocks.answer[0], 0x20) << "request " << i;
    }
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_NE(blocks.answer[0], 0x20) << "the third request's own answer shows the cover";
    EXPECT_EQ(status(), "ok 0xA0 cover-open");
    EXPECT_EQ(client->command("scenario"), "ok file=" + rulesPath + " rules=1 fired=1*1");
}

TEST_F(Scenario, SequenceRuleCountsOnlyItsOwnSequence) {
    start("at sequence 91 #2: paper-low on\n");
    Blocks blocks;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(status(), "ok 0x20");
    ASSERT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK);
    ASSERT_EQ(controlPrintout(), KESTRANE_OK);
    EXPECT_EQ(status(), "ok 0x20") << "other sequences do not count";
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(status(), "ok 0x30 paper-low");
    // Fired once: switched off, it stays off.
    client->command("paper-low off");
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(status(), "ok 0x20");
}

TEST_F(Scenario, RuleWithoutCountFiresAtEveryRequestOfItsSequence) {
    start("# every status request takes the printer off line\n"
          "at sequence 91: offline on\n"
          "at sequence 91 #1: cover-open on\n");
    for (int i = 1; i <= 3; ++i) {
        client->command("offline off");
        client->command("cover-open off");
        ASSERT_EQ(statusRequest(), KESTRANE_OK);
        EXPECT_EQ(status(), i == 1 ? "ok 0x80 cover-open offline" : "ok 0x00 offline")
            << "request " << i;
    }
    EXPECT_EQ(client->command("scenario"), "ok file=" + rulesPath + " rules=2 fired=2*3,3*1");
}

TEST_F(Scenario, TimedRuleFiresAtItsTimeWithoutARequest) {
    start("after 1 s: paper-low on\nafter 86400 s: cover-open on\n");
    ASSERT_TRUE(emulator->waitForReport("paper-low on -> ok"));
    EXPECT_EQ(status(), "ok 0x30 paper-low");
    EXPECT_EQ(client->command("scenario"), "ok file=" + rulesPath + " rules=2 fired=1*1");
}

TEST_F(Scenario, LateReplyComesAfterTheLibraryGaveUp) {
    start("at sequence 91 #2: late 3000\n");
    ASSERT_EQ(statusRequest(), KESTRANE_OK);
    EXPECT_NE(statusRequest(), KESTRANE_OK) << "the reply came after the time-out";
    const auto tally = emulator->stop();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 2U);
    EXPECT_EQ(tally->clean + tally->late + tally->unwritten, 2U);
    EXPECT_EQ(tally->silent, 0U) << "carried out, not dropped";
}

TEST_F(Scenario, PowerLossLosesTheOpenReceipt) {
    start("at sequence 6 #1: power-off 1500\n");
    ASSERT_EQ(beginReceipt(), KESTRANE_OK);
    EXPECT_NE(saleLine(), KESTRANE_OK) << "no answer while the power is off";
    ASSERT_TRUE(emulator->waitForReport(rulesPath + ": power on"));
    EXPECT_EQ(saleLine(), KESTRANE_PRINTER_ERROR) << "the receipt went with the power";
    EXPECT_TRUE(lastErrorNames(printer::kNoReceiptOpen));
    EXPECT_EQ(beginReceipt(), KESTRANE_OK);
    EXPECT_EQ(saleLine(), KESTRANE_OK);
}

TEST_F(Scenario, PaperRollRunsLowAndOutAsLinesArePrinted) {
    start("paper 40\n");
    int printouts = 0;
    while (status() == "ok 0x20" && printouts < 40) {
        ASSERT_EQ(controlPrintout(), KESTRANE_OK);
        ++printouts;
    }
    EXPECT_EQ(status(), "ok 0x30 paper-low");
    EXPECT_GT(printouts, 0);
    int more = 0;
    while (controlPrintout() == KESTRANE_OK && more < 40) {
        ++more;
    }
    EXPECT_EQ(status().rfind("ok 0x", 0), 0U);
    EXPECT_NE(status().find("paper-out"), std::string::npos);
    EXPECT_EQ(controlPrintout(), KESTRANE_PRINTER_ERROR);
    EXPECT_TRUE(lastErrorNames(printer::kPaperOut));
    EXPECT_EQ(client->command("paper-reload"), "ok 0x20");
    EXPECT_EQ(controlPrintout(), KESTRANE_OK);
}

// The roll runs out on the line that meets its end, as a printer stops
// mid-receipt: the receipt's head takes one line, each sale line two, and the
// sale line that finds too little paper is itself refused with paper out,
// the receipt kept open; on a new roll the line goes through.
TEST_F(Scenario, PaperRunsOutOnTheSaleLineThatMeetsTheRollsEnd) {
    struct Case {
        int lines;
        int refusedSaleLine; // from 1
    };
    for (const Case c : {Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{8, 4}}) {
        SCOPED_TRACE("paper " + std::to_string(c.lines));
        start("paper " + std::to_string(c.lines) + "\n");
        ASSERT_EQ(beginReceipt(), KESTRANE_OK);
        for (int line = 1; line < c.refusedSaleLine; ++line) {
            ASSERT_EQ(saleLine(), KESTRANE_OK) << "sale line " << line;
        }
        EXPECT_EQ(saleLine(), KESTRANE_PRINTER_ERROR) << "sale line " << c.refusedSaleLine;
        EXPECT_TRUE(lastErrorNames(printer::kPaperOut)) << harness::library::lastErrorText();
        EXPECT_EQ(status(), "ok 0x74 paper-out paper-low") << "the receipt stays open";
        EXPECT_EQ(client->command("paper-reload"), "ok 0x34 paper-low");
        EXPECT_EQ(saleLine(), KESTRANE_OK) << "the refused line, sent again on a new roll";
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
        client.reset();
        emulator.reset();
        std::filesystem::remove(rulesPath);
    }
}

// The library's mid-receipt paper-out does what its first lines say: the
// bench's block-mode receipt gets its second sale line refused for paper.
TEST_F(Scenario, LibrarysPaperOutFileStopsTheSecondSaleLine) {
    std::ifstream file(std::string(SCENARIO_LIBRARY_DIR) + "/paper-out-mid-receipt.txt");
    std::stringstream rules;
    rules << file.rdbuf();
    start(rules.str());
    ASSERT_EQ(beginReceipt(), KESTRANE_OK);
    EXPECT_EQ(saleLine(), KESTRANE_OK);
    EXPECT_EQ(saleLine(), KESTRANE_PRINTER_ERROR);
    EXPECT_TRUE(lastErrorNames(printer::kPaperOut)) << harness::library::lastErrorText();
    EXPECT_NE(status().find(" paper-out"), std::string::npos);
}

// Every request's result and the tally of a run following these rules.
struct SeededRun {
    std::vector<int> results;
    control::Tally tally;
};

SeededRun runFollowing(const std::string &rules) {
    const std::string path = writeFile(rules);
    SeededRun run;
    {
        EmulatorProcess emulator({"--scenario", path});
        EXPECT_EQ(harness::library::openOn(emulator.path()), KESTRANE_OK);
        for (int i = 0; i < 30; ++i) {
            run.results.push_back(statusRequest());
        }
        UnInitializePort();
        const auto tally = emulator.stop();
        EXPECT_TRUE(tally);
        run.tally = tally.value_or(control::Tally{});
    }
    ::unsetenv("KESTRANE_COM1");
    std::filesystem::remove(path);
    return run;
}

// The same file gives the same answers every run; its seed is the one drawn
// from (another seed, other answers).
TEST(ScenarioSeed, SameFileAndSeedGiveTheSameAnswers) {
    const std::string faults = "at request 1: nak-rate 0.2\n"
                               "at request 1: corrupt-rate 0.2\n"
                               "at request 1: silent-rate 0.1\n";
    const SeededRun first = runFollowing("seed 7\n" + faults);
    const SeededRun second = runFollowing("seed 7\n" + faults);
    EXPECT_EQ(first.results, second.results);
    EXPECT_EQ(first.tally, second.tally);
    EXPECT_GT(first.tally.nak + first.tally.broken + first.tally.silent, 0U)
        << "the faults were drawn";
    EXPECT_NE(runFollowing("seed 8\n" + faults).results, first.results);
}

TEST_F(Scenario, ControlChannelLoadsAnotherScenario) {
    start("at request 1: cover-open on\n");
    const std::string next = writeFile("seed 3\n\nat request 1: paper-low on\n");
    EXPECT_EQ(client->command("scenario load " + next), "ok file=" + next + " rules=1 fired=");
    ASSERT_EQ(statusRequest(), KESTRANE_OK);
    EXPECT_EQ(status(), "ok 0x30 paper-low") << "counted anew from the load";
    const std::string broken = writeFile("at request 1: paper-low sometimes\n");
    EXPECT_EQ(client->command("scenario load " + broken),
              "error: " + broken + ":1: paper-low takes on or off");
    const std::string directory = uniqueTempPath("dir");
    std::filesystem::create_directory(directory);
    EXPECT_EQ(client->command("scenario load " + directory).rfind("error: " + directory + ": ", 0),
              0U);
    EXPECT_EQ(client->command("scenario"), "ok file=" + next + " rules=1 fired=3*1")
        << "a refused file changes nothing";
    std::filesystem::remove(next);
    std::filesystem::remove(broken);
    std::filesystem::remove(directory);
}

// A path with blanks and Polish letters is loaded whole (the rest of the line
// is the path); the answer writes it as one word, with %XX for a blank and a
// '%'. Each rule is told by its number, its text last; a watcher is told when
// a rule fires, a timed one included, with the status it left.
TEST_F(Scenario, ScenarioOfAnyPathIsLoadedAndItsRulesAreTold) {
    start("");
    ASSERT_EQ(client->command("watch on"), "ok");
    const std::string folder = uniqueTempPath("scenariusze");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/usterki  sklepu Łódź 100%.txt";
    std::ofstream(path) << "# papier\n"
                           "at sequence 91 #2: paper-low on   # drugi status\n"
                           "\n"
                           "after 1 s: cover-open on\n";
    const std::string word = folder + "/usterki%20%20sklepu%20Łódź%20100%25.txt";
    EXPECT_EQ(client->command("scenario load " + path), "ok file=" + word + " rules=2 fired=");
    EXPECT_TRUE(client->waitForEvent("event scenario file=" + word + " rules=2 fired="));
    EXPECT_EQ(client->command("scenario rule 1"),
              "ok line=2 fired=0 text=at sequence 91 #2: paper-low on");
    EXPECT_EQ(client->command("scenario rule 2"),
              "ok line=4 fired=0 text=after 1 s: cover-open on");
    for (const char *bad : {"scenario rule 0", "scenario rule 3", "scenario rule x"}) {
        EXPECT_EQ(client->command(bad),
                  "error: scenario rule takes the number of a rule in force, 1 to 2")
            << bad;
    }
    ASSERT_EQ(statusRequest(), KESTRANE_OK);
    ASSERT_EQ(statusRequest(), KESTRANE_OK);
    EXPECT_TRUE(client->waitForEvent("event scenario file=" + word + " rules=2 fired=2*1"));
    EXPECT_TRUE(client->waitForEvent("event scenario file=" + word + " rules=2 fired=2*1,4*1",
                                     std::chrono::seconds(5)));
    EXPECT_TRUE(client->waitForEvent("event status 0xB0 paper-low cover-open"))
        << "a timed rule's effect is told with it";
    EXPECT_EQ(client->command("scenario rule 2"),
              "ok line=4 fired=1 text=after 1 s: cover-open on");
    EXPECT_EQ(client->command("scenario load " + folder + "/nie ma")
                  .rfind("error: " + folder + "/nie ma: ", 0),
              0U)
        << "the whole path is named";
    std::filesystem::remove_all(folder);
}

// Each file of the scenario library is one the emulator carries out. A copy
// is loaded: the emulator takes only its user's own files, and the tests may
// run as another user than the checkout's.
TEST_F(Scenario, EveryFileOfTheLibraryLoads) {
    start("");
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(SCENARIO_LIBRARY_DIR)) {
        const std::string copy = uniqueTempPath("library");
        std::filesystem::copy_file(entry.path(), copy);
        EXPECT_EQ(client->command("scenario load " + copy).rfind("ok file=" + copy + " rules=", 0),
                  0U)
            << entry.path();
        std::filesystem::remove(copy);
        ++files;
    }
    EXPECT_GE(files, 5);
}

} // namespace
