// The emulator's control channel and the printer's conditions: every command
// through the socket and typed on the emulator's terminal, each condition's
// status bit and refusals through the real printer-link library, the events a
// watcher follows, and the socket file's life.
#include "control_channel/tally.h"
#include "harness/child_program.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "printer/errors.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using harness::ChildProgram;
using harness::ControlClient;
using harness::EmulatorProcess;
using harness::uniqueTempPath;
using harness::waitForEnd;

using harness::library::Blocks;
using harness::library::fillSaleLine;
using harness::library::lastErrorText;
using harness::library::send;
using harness::library::statusByte;

void fillNames(Blocks &blocks) {
    using namespace printer::names_block;
    blocks.params.fill(' ');
    for (std::size_t r = 0; r < kRecordCount; ++r) {
        blocks.params[r * kRecordSize + kLead] = kLeadByte;
    }
}

int beginReceipt(Blocks &blocks) {
    blocks.params.fill(0);
    blocks.params[0] = 0x10;
    blocks.params[1] = 0x27;
    return send(printer::kBeginReceipt, blocks);
}

// The emulator with its control channel; the library's port 1 on its line.
class Control : public ::testing::Test {
  protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
    }

    void start(std::vector<std::string> extra,
               EmulatorProcess::Input input = EmulatorProcess::Input::None) {
        client.reset();
        emulator.reset();
        socketPath = uniqueTempPath("control");
        std::vector<std::string> args{"--control", socketPath};
        args.insert(args.end(), extra.begin(), extra.end());
        emulator = std::make_unique<EmulatorProcess>(args, input);
        client = std::make_unique<ControlClient>(socketPath);
        ASSERT_TRUE(client->connected());
        ::setenv("KESTRANE_COM1", emulator->path().c_str(), 1);
        ASSERT_EQ(iInitializePort(1, 9600, 1, 1), 0);
    }

    std::string socketPath;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<ControlClient> client;
};

// ---- every command, through the socket and typed on the terminal -----------

// One command, its exact reply (or the start of it, when the reply ends with
// "..."). The rows run in order: each starts from what the rows above left.
struct Row {
    const char *command;
    const char *reply;
};

const Row kCommandTable[] = {
    {"status", "ok 0x20"},
    {"paper-out on", "ok 0x60 paper-out"},
    {"paper-low on", "ok 0x70 paper-out paper-low"},
    {"cover-open on", "ok 0xF0 paper-out paper-low cover-open"},
    {"offline on", "ok 0xD0 paper-out paper-low cover-open offline"},
    {"status", "ok 0xD0 paper-out paper-low cover-open offline"},
    {"paper-out off", "ok 0x90 paper-low cover-open offline"},
    {"paper-low off", "ok 0x80 cover-open offline"},
    {"cover-open off", "ok 0x00 offline"},
    {"offline off", "ok 0x20"},
    {"cancel-receipt", "error: printer error 4 (paragon nie zosta\xC5\x82 rozpocz\xC4\x99ty)"},
    {"settings", "ok silent=off nak-rate=0 silent-rate=0 corrupt-rate=0 garbage-rate=0 "
                 "delay=0 pace=off fail="},
    {"silent on", "ok silent=on nak-rate=0 silent-rate=0 corrupt-rate=0 garbage-rate=0 "
                  "delay=0 pace=off fail="},
    {"nak-rate 0.25", "ok silent=on nak-rate=0.25 ..."},
    {"silent-rate 0.5", "ok silent=on nak-rate=0.25 silent-rate=0.5 ..."},
    {"corrupt-rate 0.125", "ok silent=on nak-rate=0.25 silent-rate=0.5 corrupt-rate=0.125 ..."},
    {"garbage-rate 1", "ok silent=on nak-rate=0.25 silent-rate=0.5 corrupt-rate=0.125 "
                       "garbage-rate=1 delay=0 pace=off fail="},
    {"delay 20", "ok silent=on nak-rate=0.25 silent-rate=0.5 corrupt-rate=0.125 "
                 "garbage-rate=1 delay=20 pace=off fail="},
    {"pace 9600", "ok ... delay=20 pace=9600 fail="},
    {"pace off", "ok ... delay=20 pace=off fail="},
    {"fail 91=21", "ok ... fail=91=21"},
    {"fail 37=11", "ok ... fail=37=11,91=21"},
    {"fail clear", "ok silent=on nak-rate=0.25 silent-rate=0.5 corrupt-rate=0.125 "
                   "garbage-rate=1 delay=20 pace=off fail="},
    {"silent off", "ok silent=off ..."},
    {"tally", "ok tally: requests=0 clean=0 nak=0 silent=0 broken=0 broken-refusals=0 ..."},
    {"help",
     "ok commands: paper-out on|off, paper-low on|off, cover-open on|off, "
     "offline on|off, cancel-receipt, paper-reload, silent on|off, nak-rate R, silent-rate R, "
     "corrupt-rate R, garbage-rate R (R 0..1), delay MS, pace BAUD|off, fail SEQ=ERR, "
     "fail clear, status, settings, tally, tally reset, watch on|off, scenario, "
     "scenario load PATH, scenario rule N, help"},
    {"watch on", "ok"},
    {"watch off", "ok"},
    // Bad commands: an error that says what was wrong, and nothing changed
    // (the settings and status rows after them show it).
    {"", "error: empty command (help lists the commands)"},
    {"frobnicate", "error: unknown command \"frobnicate\" (help lists the commands)"},
    {"paper-out", "error: paper-out takes on or off"},
    {"paper-out yes", "error: paper-out takes on or off"},
    {"offline on now", "error: offline takes on or off"},
    {"silent maybe", "error: silent takes on or off"},
    {"nak-rate 1.5", "error: nak-rate takes a share from 0 to 1"},
    {"nak-rate -0.1", "error: nak-rate takes a share from 0 to 1"},
    {"garbage-rate x", "error: garbage-rate takes a share from 0 to 1"},
    {"delay -1", "error: delay takes a whole number of milliseconds, 0 to 60000"},
    {"delay 1.5", "error: delay takes a whole number of milliseconds, 0 to 60000"},
    {"delay 60001", "error: delay takes a whole number of milliseconds, 0 to 60000"},
    {"delay 2147483647", "error: delay takes a whole number of milliseconds, 0 to 60000"},
    {"pace 0", "error: pace takes a line speed in baud, 1 to 4000000, or off"},
    {"pace fast", "error: pace takes a line speed in baud, 1 to 4000000, or off"},
    {"pace 4000001", "error: pace takes a line speed in baud, 1 to 4000000, or off"},
    {"fail 300=1", "error: fail takes SEQ=ERR (sequence 0..255, printer error 1..255) or clear"},
    {"fail 6=0", "error: fail takes SEQ=ERR (sequence 0..255, printer error 1..255) or clear"},
    {"fail", "error: fail takes SEQ=ERR or clear"},
    {"status now", "error: status takes no argument"},
    {"tally now", "error: tally takes no argument, or reset"},
    {"watch", "error: watch takes on or off"},
    {"status", "ok 0x20"},
    {"settings", "ok silent=off nak-rate=0.25 silent-rate=0.5 corrupt-rate=0.125 "
                 "garbage-rate=1 delay=20 pace=off fail="},
};

// "..." in an expected reply stands for any text: what is before it must
// begin the reply, what is after it must end it.
void expectReply(const std::string &reply, const std::string &expected) {
    const auto gap = expected.find("...");
    if (gap == std::string::npos) {
        EXPECT_EQ(reply, expected);
        return;
    }
    EXPECT_TRUE(reply.starts_with(expected.substr(0, gap))) << reply;
    EXPECT_TRUE(reply.ends_with(expected.substr(gap + 3))) << reply;
}

void runTable(const std::function<std::string(const std::string &)> &command) {
    for (const Row &row : kCommandTable) {
        SCOPED_TRACE(std::string("command \"") + row.command + "\"");
        expectReply(command(row.command), row.reply);
    }
}

TEST_F(Control, EveryCommandThroughTheSocket) {
    runTable([&](const std::string &line) { return client->command(line); });
}

TEST_F(Control, EveryCommandTypedOnTheTerminal) {
    start({}, EmulatorProcess::Input::Terminal);
    runTable([&](const std::string &line) {
        emulator->type(line);
        return emulator->nextReport().value_or("(no answer)");
    });
    // And the terminal's changes are the printer's: the library sees them.
    emulator->type("cover-open on");
    EXPECT_EQ(emulator->nextReport(), "ok 0xA0 cover-open");
    EXPECT_EQ(statusByte(), 0xA0);
}

// A line too long for a command is refused whole; the channel goes on.
TEST_F(Control, OverlongLineIsRefusedAndTheChannelGoesOn) {
    client->sendRaw("paper-out on" + std::string(600, ' ') + "x\n");
    EXPECT_EQ(client->nextReply(), "error: line longer than 512 bytes; nothing changed");
    EXPECT_EQ(client->command("status"), "ok 0x20");
    // A command sent a byte at a time is one command.
    for (char c : std::string("paper-low on\n")) {
        client->sendRaw(std::string(1, c));
    }
    EXPECT_EQ(client->nextReply(), "ok 0x30 paper-low");
}

// ---- the commands take effect on the line ---------------------------------

TEST_F(Control, FaultCommandsChangeWhatTheLibraryGets) {
    struct Case {
        const char *set;
        const char *undo;
        int result;
    };
    const Case cases[] = {
        {"silent on", "silent off", KESTRANE_RECEIVE_TIMEOUT},
        {"nak-rate 1", "nak-rate 0", KESTRANE_NAK},
        {"silent-rate 1", "silent-rate 0", KESTRANE_RECEIVE_TIMEOUT},
        {"corrupt-rate 1", "corrupt-rate 0", KESTRANE_WRONG_ANSWER},
        {"garbage-rate 1", "garbage-rate 0", KESTRANE_OK}, // noise is skipped
        {"fail 91=21", "fail clear", KESTRANE_PRINTER_ERROR},
        {"delay 1500", "delay 0", KESTRANE_RECEIVE_TIMEOUT}, // the library waits 1 s
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(client->command(c.set).starts_with("ok "));
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), c.result);
        ASSERT_TRUE(client->command(c.undo).starts_with("ok "));
        // The late reply of a delayed request must not be taken for the next.
        std::this_thread::sleep_for(c.result == KESTRANE_RECEIVE_TIMEOUT ? 700ms : 0ms);
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    }
    const auto tally = client->command("tally");
    EXPECT_TRUE(tally.starts_with("ok tally: requests=14 ")) << tally;
    EXPECT_NE(tally.find(" garbage=1 "), std::string::npos) << tally;
    EXPECT_NE(tally.find(" refused-21=1"), std::string::npos) << tally;
}

TEST_F(Control, OptionsAreTheStartValues) {
    start({"--nak-rate", "0.5", "--delay", "7", "--fail", "6=9", "--silent", "--pace", "19200"});
    EXPECT_EQ(client->command("settings"),
              "ok silent=on nak-rate=0.5 silent-rate=0 corrupt-rate=0 garbage-rate=0 delay=7 "
              "pace=19200 fail=6=9");
}

// "--pace off" starts the line unpaced, whatever pace was given before it
// (the default of --bench, a --baud with --listen).
TEST_F(Control, PaceOffStartsUnpaced) {
    start({"--pace", "19200", "--pace", "off"});
    const auto settings = client->command("settings");
    EXPECT_TRUE(settings.ends_with(" pace=off fail=")) << settings;
}

// ---- the printer's conditions through the library -------------------------

TEST_F(Control, EachConditionHasItsBitAndItsRefusals) {
    struct Case {
        const char *condition;
        int status;             // the status byte while it holds
        int printingRefusal;    // printer error of what prints (0: carried out)
        int nonPrintingRefusal; // of the names, the display and the VAT read
        const char *errorText;  // in the library's error text, Windows-1250
    };
    const Case cases[] = {
        {"paper-out", 0x60, printer::kPaperOut, 0, "brak papieru"},
        {"paper-low", 0x30, 0, 0, ""},
        {"cover-open", 0xA0, printer::kCoverOpen, 0, "otwarta pokrywa drukarki"},
        {"offline", 0x00, printer::kOffline, printer::kOffline,
         "drukarka wy\xB3\xB9"
         "czona z linii (off-line)"},
    };
    // What prints: receipts (begin, line, end, close), the daily report, the
    // control printout and the VAT rates written; the rest does not.
    const printer::SequenceFormat printing[] = {
        printer::kBeginReceipt, printer::kSaleLine,    printer::kEndReceiptLines,
        printer::kCloseReceipt, printer::kDailyReport, printer::kControlPrintout,
        printer::kWriteVatRates};
    const printer::SequenceFormat notPrinting[] = {printer::kNamesDatabase, printer::kDisplayText,
                                                   printer::kReadVatRates};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        ASSERT_TRUE(client->command(std::string(c.condition) + " on").starts_with("ok "));
        EXPECT_EQ(statusByte(), c.status);
        for (const auto &format : printing) {
            SCOPED_TRACE("sequence " + std::to_string(format.number));
            Blocks blocks;
            if (format.number == printer::kSaleLine.number) {
                fillSaleLine(blocks);
            }
            const int result = send(format, blocks);
            if (c.printingRefusal == 0) {
                EXPECT_EQ(result, KESTRANE_OK) << lastErrorText();
                continue;
            }
            EXPECT_EQ(result, KESTRANE_PRINTER_ERROR);
            EXPECT_NE(lastErrorText().find("b\xB3\xB9"
                                           "d drukarki nr " +
                                           std::to_string(c.printingRefusal) + " (" + c.errorText +
                                           ")"),
                      std::string::npos)
                << lastErrorText();
        }
        for (const auto &format : notPrinting) {
            SCOPED_TRACE("sequence " + std::to_string(format.number));
            Blocks blocks;
            if (format.number == printer::kNamesDatabase.number) {
                fillNames(blocks);
            }
            const int result = send(format, blocks);
            EXPECT_EQ(result, c.nonPrintingRefusal == 0 ? KESTRANE_OK : KESTRANE_PRINTER_ERROR)
                << lastErrorText();
        }
        ASSERT_TRUE(client->command(std::string(c.condition) + " off").starts_with("ok "));
        // Under paper-low the receipt was printed and the report after it
        // took its mark away again; under the others nothing was printed.
        EXPECT_EQ(statusByte(), 0x20);
    }
}

// A receipt that meets paper out: the sale line is refused and the receipt
// stays open; with paper back, the open receipt is finished (its lines ended
// and closed) and the next receipt works.
TEST_F(Control, ReceiptThatMeetsPaperOutStaysOpenUntilFinished) {
    Blocks blocks;
    ASSERT_EQ(beginReceipt(blocks), KESTRANE_OK);
    ASSERT_EQ(client->command("paper-out on"), "ok 0x64 paper-out");
    fillSaleLine(blocks);
    EXPECT_EQ(send(printer::kSaleLine, blocks), KESTRANE_PRINTER_ERROR);
    EXPECT_NE(lastErrorText().find("nr 11 (brak papieru)"), std::string::npos);
    EXPECT_EQ(statusByte(), 0x64); // paper out, receipt open
    ASSERT_EQ(client->command("paper-out off"), "ok 0x24");
    EXPECT_EQ(beginReceipt(blocks), KESTRANE_PRINTER_ERROR); // still open
    EXPECT_NE(lastErrorText().find("nr 5 (paragon jest otwarty)"), std::string::npos);
    fillSaleLine(blocks);
    EXPECT_EQ(send(printer::kSaleLine, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kEndReceiptLines, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kCloseReceipt, blocks), KESTRANE_OK);
    EXPECT_TRUE(emulator->waitForPrintout("SUMA PLN 100,00"));
    EXPECT_EQ(statusByte(), 0x21);
    EXPECT_EQ(beginReceipt(blocks), KESTRANE_OK);
}

// Or the printer's cancel key drops it, once it can print again.
TEST_F(Control, ReceiptThatMeetsPaperOutCanBeCancelled) {
    Blocks blocks;
    ASSERT_EQ(beginReceipt(blocks), KESTRANE_OK);
    ASSERT_TRUE(client->command("paper-out on").starts_with("ok "));
    fillSaleLine(blocks);
    EXPECT_EQ(send(printer::kSaleLine, blocks), KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(client->command("cancel-receipt"), "error: printer error 11 (brak papieru)");
    ASSERT_TRUE(client->command("paper-out off").starts_with("ok "));
    EXPECT_EQ(client->command("cancel-receipt"), "ok 0x20");
    EXPECT_TRUE(emulator->waitForPrintout("PARAGON ANULOWANY (pozycji: 0)"));
    EXPECT_EQ(beginReceipt(blocks), KESTRANE_OK);
}

// ---- following what happens -----------------------------------------------

TEST_F(Control, WatcherFollowsRequestsPrintoutsStatusAndSettings) {
    ASSERT_EQ(client->command("watch on"), "ok");
    ControlClient other(socketPath);
    ASSERT_TRUE(other.connected());

    Blocks blocks;
    ASSERT_EQ(beginReceipt(blocks), KESTRANE_OK);
    EXPECT_TRUE(client->waitForEvent("event request seq=32 mode=1 len=4 reply=clean"));
    EXPECT_TRUE(client->waitForEvent("event status 0x24"));
    fillSaleLine(blocks);
    ASSERT_EQ(send(printer::kSaleLine, blocks), KESTRANE_OK);
    ASSERT_EQ(send(printer::kEndReceiptLines, blocks), KESTRANE_OK);
    EXPECT_TRUE(client->waitForEvent("event status 0x2C"));
    ASSERT_EQ(send(printer::kCloseReceipt, blocks), KESTRANE_OK);
    EXPECT_EQ(client->waitForEvent("PARAGON FISKALNY"),
              "event paper =============== PARAGON FISKALNY ===============");
    EXPECT_EQ(client->waitForEvent("KASZKA"),
              "event paper KASZKA MANNA 1kg" + std::string(12, ' '));
    EXPECT_TRUE(client->waitForEvent("event tear"));
    EXPECT_TRUE(client->waitForEvent("event status 0x21"));
    ASSERT_EQ(statusByte(), 0x21);
    EXPECT_EQ(client->waitForEvent("seq=91"),
              "event request seq=91 mode=2 len=0 reply=clean data=21");

    // A change made by another client, and the faults it draws.
    EXPECT_TRUE(other.command("fail 91=21").starts_with("ok "));
    EXPECT_EQ(client->waitForEvent("event settings"),
              "event settings silent=off nak-rate=0 silent-rate=0 corrupt-rate=0 garbage-rate=0 "
              "delay=0 pace=off fail=91=21");
    Blocks status;
    EXPECT_EQ(send(printer::kStatusRequest, status), KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(client->waitForEvent("seq=91"),
              "event request seq=91 mode=2 len=0 reply=refused err=21");
    EXPECT_TRUE(other.command("fail clear").starts_with("ok "));
    EXPECT_TRUE(other.command("nak-rate 1").starts_with("ok "));
    EXPECT_EQ(send(printer::kStatusRequest, status), KESTRANE_NAK);
    EXPECT_EQ(client->waitForEvent("seq=91"), "event request seq=91 mode=2 len=0 reply=nak");
    EXPECT_TRUE(other.command("paper-out on").starts_with("ok "));
    EXPECT_EQ(client->waitForEvent("event status"), "event status 0x61 paper-out");
    // The other client did not ask to watch: it got replies only.
    EXPECT_TRUE(other.takeEvents().empty());
    // Silence toggled by SIGUSR1 is followed too.
    emulator->signal(SIGUSR1);
    EXPECT_TRUE(client->waitForEvent("event settings silent=on"));

    ASSERT_EQ(client->command("watch off"), "ok");
    client->takeEvents();
    EXPECT_TRUE(other.command("paper-out off").starts_with("ok "));
    EXPECT_EQ(client->command("status"), "ok 0x21");
    EXPECT_TRUE(client->takeEvents().empty());
}

// A frame the printer cannot read (a wrong CRC) has no sequence to show,
// NAKed or, while silent, unanswered. Written on a line of its own, which the
// library has never held (an ordinary user could not open it again after the
// library's exclusive hold).
TEST_F(Control, UnreadableFrameShowsNoSequence) {
    const std::string path = uniqueTempPath("control");
    EmulatorProcess own({"--control", path});
    ControlClient watcher(path);
    ASSERT_EQ(watcher.command("watch on"), "ok");
    const int line = ::open(own.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    const unsigned char badFrame[] = {0x02, 0x01, 0x5B, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03};
    ASSERT_EQ(::write(line, badFrame, sizeof badFrame), ssize_t(sizeof badFrame));
    EXPECT_EQ(watcher.waitForEvent("event request"), "event request reply=malformed");
    EXPECT_TRUE(watcher.command("silent on").starts_with("ok "));
    ASSERT_EQ(::write(line, badFrame, sizeof badFrame), ssize_t(sizeof badFrame));
    EXPECT_EQ(watcher.waitForEvent("event request"), "event request reply=silent");
    ::close(line);
}

// ---- the socket file --------------------------------------------------------

// Runs the emulator with args until it ends by itself (or 5 s); its stderr and
// exit status.
std::pair<int, std::string> runToEnd(const std::vector<std::string> &args) {
    const std::string errors = uniqueTempPath("stderr");
    const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorsFd < 0) {
        return {-1, "no file for its stderr"};
    }
    const ChildProgram program(PRINTER_EMULATOR_PATH, args);
    const pid_t pid = program.start({.input = ChildProgram::kNullDevice,
                                     .output = ChildProgram::kNullDevice,
                                     .errors = errorsFd});
    ::close(errorsFd);
    const std::optional<int> status = waitForEnd(pid, 5s);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::unlink(errors.c_str());
        return {-1, "did not end"};
    }
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(errors.c_str());
    return {WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, text};
}

TEST_F(Control, SocketIsTheOwnersAloneAndRemovedAtExit) {
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    client.reset();
    emulator->stop();
    EXPECT_NE(::lstat(socketPath.c_str(), &st), 0);
}

TEST_F(Control, SocketPathInUseOrTakenIsRefusedAndLeftAlone) {
    // Another emulator listens there.
    auto [status, errors] = runToEnd({"--control", socketPath});
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find(socketPath + ": another program listens on this socket"),
              std::string::npos)
        << errors;
    EXPECT_EQ(client->command("status"), "ok 0x20"); // still the first one's

    // A file that is not a socket.
    const std::string file = uniqueTempPath("not-a-socket");
    std::ofstream(file) << "keep me";
    std::tie(status, errors) = runToEnd({"--control", file});
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find(file + ": exists and is not a socket; not replaced"), std::string::npos)
        << errors;
    std::ifstream kept(file);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me");
    ::unlink(file.c_str());

    // A path too long for a socket.
    std::tie(status, errors) = runToEnd({"--control", "/tmp/" + std::string(120, 'x')});
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("a socket path must have 1 to 107 bytes"), std::string::npos) << errors;
}

// A socket another user left at the path: neither replaced nor listened on,
// also by root, who could remove it.
TEST_F(Control, SocketOfAnotherUserIsRefusedAndLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a socket to another user";
    }
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string theirs = uniqueTempPath("theirs.control");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", theirs.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd); // left behind, as by a program that is gone
    }
    ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const auto [status, errors] = runToEnd({"--control", theirs});
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find(theirs + ": a socket of another user (uid " +
                          std::to_string(nobody->pw_uid) + "); not replaced"),
              std::string::npos)
        << errors;
    struct stat st {};
    ASSERT_EQ(::lstat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    ::unlink(theirs.c_str());
}

// A replay answers as its trace says: no control channel changes it.
TEST_F(Control, ControlChannelIsRefusedWithAReplay) {
    const auto [status, errors] =
        runToEnd({"--replay", uniqueTempPath("trace"), "--control", uniqueTempPath("control")});
    EXPECT_EQ(status, 2);
    EXPECT_NE(errors.find("--replay answers as the trace says"), std::string::npos) << errors;
    EXPECT_NE(errors.find("--control"), std::string::npos) << errors;
}

TEST_F(Control, SocketLeftByAKilledEmulatorIsReplaced) {
    client.reset();
    emulator->killNow();
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0); // left behind
    UnInitializePort();
    emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--control", socketPath});
    ControlClient again(socketPath);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.command("status"), "ok 0x20");
}

TEST_F(Control, ConnectionsBeyondTheLimitAreTurnedAway) {
    std::vector<std::unique_ptr<ControlClient>> more;
    for (int i = 1; i < 16; ++i) {
        more.push_back(std::make_unique<ControlClient>(socketPath));
        ASSERT_EQ(more.back()->command("status"), "ok 0x20");
    }
    ControlClient seventeenth(socketPath);
    EXPECT_EQ(seventeenth.nextReply(), "error: too many connections (16)");
    // A client that goes away makes room.
    more.pop_back();
    EXPECT_EQ(client->command("status"), "ok 0x20");
    ControlClient next(socketPath);
    EXPECT_EQ(next.command("status"), "ok 0x20");
}

} // namespace

// ---- the line's pace ---------------------------------------------------------

// Status requests the library gets answered within one second: a count over
// a window, so only its upper bound is a safe check of a paced line.
int statusRepliesInOneSecond() {
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        answered += statusByte() == 0x20;
    }
    return answered;
}

// "pace" paces the running printer as a line of that speed would: at 9600
// baud a status request and its reply take some 20 ms, so about 50 a second
// and never 200; "pace off" answers again at once, and the requests are all
// answered whatever the pace.
TEST_F(Control, PaceCommandPacesTheRunningLine) {
    EXPECT_TRUE(client->command("settings").ends_with(" pace=off fail="));
    ASSERT_NE(client->command("pace 9600").find(" pace=9600 "), std::string::npos);
    const int at9600 = statusRepliesInOneSecond();
    EXPECT_GT(at9600, 0);
    EXPECT_LT(at9600, 200) << "a line of 9600 baud carries some 50 status requests a second";
    ASSERT_NE(client->command("pace 19200").find(" pace=19200 "), std::string::npos);
    const int at19200 = statusRepliesInOneSecond();
    EXPECT_GT(at19200, 0);
    EXPECT_LT(at19200, 400) << "a line of 19200 baud carries some 100 status requests a second";
    ASSERT_NE(client->command("pace off").find(" pace=off "), std::string::npos);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(statusByte(), 0x20) << i;
    }
    const auto tally = control::parseTally(client->command("tally").substr(3));
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->clean, static_cast<std::uint64_t>(at9600 + at19200 + 500));
    EXPECT_EQ(tally->unwritten + tally->late, 0u);
}

// "tally reset" starts the counts again from 0 for the next test: what came
// before is gone, what comes after counts as usual.
TEST_F(Control, TallyResetCountsAgainFromZero) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(statusByte(), 0x20);
    }
    EXPECT_TRUE(client->command("tally").starts_with("ok tally: requests=5 clean=5 "));
    EXPECT_EQ(client->command("tally reset"), "ok " + control::formatTally(control::Tally{}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(statusByte(), 0x20);
    }
    EXPECT_TRUE(client->command("tally").starts_with("ok tally: requests=3 clean=3 "));
}
