// printer-emulator --state FILE: the printer's fiscal memory across
// restarts, seen through the real library's answers and the printouts, and
// across kill -9 at any moment of a stream of confirmed changes.
#include "emulator/fiscal_memory.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "printer/errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using harness::EmulatorProcess;
using namespace harness::library;
namespace fs = std::filesystem;

// The state file and whatever a killed emulator left beside it, removed.
class StateFile : public ::testing::Test {
  protected:
    // The port is closed first, then everything in the folder whose name begins with the state
    // file's name is removed. rfind with position 0 is a prefix test, so a leftover named after
    // the state file with some suffix goes too, while other files in the shared folder stay.
    void TearDown() override {
        UnInitializePort();
        const fs::path file(path);
        for (const auto &entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().rfind(file.filename().string(), 0) == 0) {
                fs::remove(entry.path());
            }
        }
    }

    // gtest builds a new fixture for each test, so each test draws its own path and starts without
    // a state file.
    std::string path = harness::uniqueTempPath("state");
};

// Lays out one record per name: a lead byte, then the text padded with spaces to kTextSize. The
// caller must pass at least kRecordCount names, none longer than kTextSize, because neither is
// checked here.
void writeNames(Blocks &blocks, const std::vector<std::string> &names) {
    blocks.params.fill(0);
    for (std::size_t r = 0; r < printer::names_block::kRecordCount; ++r) {
        unsigned char *record = blocks.params.data() + r * printer::names_block::kRecordSize;
        record[printer::names_block::kLead] = printer::names_block::kLeadByte;
        std::memset(record + printer::names_block::kText, ' ', printer::names_block::kTextSize);
        std::memcpy(record + printer::names_block::kText, names[r].data(), names[r].size());
    }
}

// Writes the lowest byte first whatever the host's byte order: 20000 is 0x4E20 and becomes 20 4E
// 00 00.
void writeLe32(unsigned char *at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A receipt of two lines of 100,00 PLN; the result of its last sequence
// that failed, or of 36.
int printReceipt() {
    Blocks blocks;
    // Amounts are in hundredths of a zloty, so 20000 is 200,00 PLN, the sum of the two lines
    // below.
    writeLe32(blocks.params.data() + printer::begin_block::kTotal, 20000);
    if (const int r = send(printer::kBeginReceipt, blocks); r != KESTRANE_OK) {
        return r;
    }
    // The block still holds the total of the receipt's begin, so it is filled anew as a sale line.
    // The same block then serves for both lines.
    harness::library::fillSaleLine(blocks);
    for (int line = 0; line < 2; ++line) {
        if (const int r = send(printer::kSaleLine, blocks); r != KESTRANE_OK) {
            return r;
        }
    }
    if (const int r = send(printer::kEndReceiptLines, blocks); r != KESTRANE_OK) {
        return r;
    }
    return send(printer::kCloseReceipt, blocks);
}

// The order matters: the printout numbers the names from 1, so CUKIER BIALY is looked for as
// number 3. The entries differ in length, which leaves the padding to writeNames.
const std::vector<std::string> kNames = {"KASZKA MANNA 1kg           0", "CZEKOLADKI MILKY WAY",
                                         "CUKIER BIALY", "SOL KUCHENNA               0",
                                         "BUDYN CZEKOLADOWY          0"};

// Each block below is one power cycle: its emulator ends with the scope, and the next one has only
// the file to start from.
TEST_F(StateFile, SurvivesRestarts) {
    {
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        // The low bit of the status tells whether a receipt was printed since the last daily
        // report: 0x20 without one, 0x21 with one.
        EXPECT_EQ(statusByte(), 0x20);
        EXPECT_FALSE(fs::exists(path)) << "made before any change";
        Blocks blocks;
        writeNames(blocks, kNames);
        ASSERT_EQ(send(printer::kNamesDatabase, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(fs::exists(path)) << "not made on the first change";
        // One byte per rate, A to D: 0x16 is 22%, then 7% and 0%, and 0xFF stands for exempt,
        // printed as "zw.".
        const unsigned char rates[] = {0x16, 0x07, 0x00, 0xFF};
        std::memcpy(blocks.params.data(), rates, sizeof rates);
        ASSERT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK) << lastErrorText();
        ASSERT_EQ(printReceipt(), KESTRANE_OK) << lastErrorText();
        ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY nr 1 "));
        EXPECT_TRUE(emulator.waitForPrintout("Liczba paragonów: 1\nSprzedaż PLN 200,00\n"));
        // Printed after report 1, so it belongs to the second day and has to reach the next power
        // cycle through the file.
        ASSERT_EQ(printReceipt(), KESTRANE_OK) << lastErrorText();
        UnInitializePort();
    }
    {
        // A new power cycle: the rates, the names and the receipt of the day
        // since the report are there.
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        EXPECT_EQ(statusByte(), 0x21);
        Blocks blocks;
        ASSERT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_EQ((std::vector<unsigned char>(blocks.answer.begin(), blocks.answer.begin() + 4)),
                  (std::vector<unsigned char>{0x16, 0x07, 0x00, 0xFF}));
        ASSERT_EQ(send(printer::kControlPrintout, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(emulator.waitForPrintout(" 3. CUKIER BIALY"));
        EXPECT_TRUE(emulator.waitForPrintout(" 5. BUDYN CZEKOLADOWY"));
        EXPECT_TRUE(emulator.waitForPrintout("Stawki VAT: A 22%, B 7%, C 0%, D zw.\n"));
        // Number 2 shows that the report counter was kept. One receipt of 200,00 shows that the
        // day was kept as well, and that report 1 had cleared the receipt before it.
        ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY nr 2 "));
        EXPECT_TRUE(emulator.waitForPrintout("Liczba paragonów: 1\nSprzedaż PLN 200,00\n"));
        UnInitializePort();
    }
    {
        // The report started a new day.
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        EXPECT_EQ(statusByte(), 0x20);
        Blocks blocks;
        // A day without receipts still gets a report and a number of its own, with zero totals.
        ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY nr 3 "));
        EXPECT_TRUE(emulator.waitForPrintout("Liczba paragonów: 0\nSprzedaż PLN 0,00\n"));
    }
}

// Parses the file as it lies on disk, apart from what a running emulator holds. On refusal the
// result is empty and reason says why. A file that cannot be opened reaches the parser as empty
// text.
std::optional<emulator::FiscalMemory> readBack(const std::string &path, std::string &reason) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return emulator::parseFiscalMemory(text.str(), reason);
}

// One change the printer confirms, and what it makes of the memory.
struct Change {
    // The remainder by 4 picks the kind of change: names, rates, receipt, report, in that order.
    // The number itself also goes into the names and the first rate, so that successive changes of
    // one kind can be told apart.
    int number;
    // Has to stay in step with after(), case by case, since the kill test compares the file with
    // what after() predicts. The library's send is called by its full name because this method
    // hides it.
    int send() const {
        Blocks blocks;
        switch (number % 4) {
        case 0: {
            std::vector<std::string> names;
            for (int r = 0; r < 5; ++r) {
                names.push_back("TOWAR " + std::to_string(number) + "/" + std::to_string(r));
            }
            writeNames(blocks, names);
            return harness::library::send(printer::kNamesDatabase, blocks);
        }
        case 1:
            // The cast keeps the low byte, so 257 gives rate 1, and after() casts the same way.
            // The rest of the block becomes zero.
            blocks.params = {static_cast<unsigned char>(number), 7, 0, 0xFF};
            return harness::library::send(printer::kWriteVatRates, blocks);
        case 2:
            // Several sequences make up this one change. A kill between them returns a failure,
            // and the receipt then counts as under way, not confirmed.
            return printReceipt();
        default:
            return harness::library::send(printer::kDailyReport, blocks);
        }
    }
    // Works on a copy, so the caller keeps the memory before the change beside the one after it.
    emulator::FiscalMemory after(emulator::FiscalMemory memory) const {
        switch (number % 4) {
        case 0:
            memory.names.clear();
            for (int r = 0; r < 5; ++r) {
                memory.names.push_back("TOWAR " + std::to_string(number) + "/" + std::to_string(r));
            }
            break;
        case 1:
            memory.vatRatesSet = true;
            memory.vatRates = {static_cast<std::uint8_t>(number), 7, 0, 0xFF};
            break;
        case 2:
            ++memory.receiptsToday;
            memory.salesToday += 20000;
            memory.salesByRate[0] += 20000; // the bench's lines are at the first rate
            break;
        default:
            // A report raises the number and clears the day's figures, while names and rates stay
            // as they were.
            ++memory.reportNumber;
            memory.receiptsToday = 0;
            memory.salesToday = 0;
            memory.salesByRate = {};
            break;
        }
        return memory;
    }
};

// Sale lines at the four rates, by the record's rate digit or letter, one of
// them a correction; a day kept across a restart whose report prints each
// rate's total, and a state of the format before (no sales by rate) taken
// with its day's sales at the first rate.
TEST_F(StateFile, DaySalesAreKeptAndReportedByRate) {
    {
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        Blocks blocks;
        const unsigned char rates[] = {23, 8, 5, 0xFF};
        std::memcpy(blocks.params.data(), rates, sizeof rates);
        ASSERT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK) << lastErrorText();
        blocks.params.fill(0);
        // The day's sales are expected to come from the lines and not from this total: six sales
        // less one correction make 500,00 PLN, the 50000 checked below.
        writeLe32(blocks.params.data() + printer::begin_block::kTotal, 40000);
        ASSERT_EQ(send(printer::kBeginReceipt, blocks), KESTRANE_OK) << lastErrorText();
        // rate byte, correction: each line 100,00 PLN
        const std::pair<unsigned char, bool> lines[] = {{'0', false}, {'B', false}, {'1', false},
                                                        {'D', false}, {'3', true},  {'C', false},
                                                        {' ', false}};
        for (const auto &[rate, correction] : lines) {
            // Each line starts from a new fill, so the rate and the correction marker set for one
            // line are not carried into the next.
            fillSaleLine(blocks);
            blocks.params[printer::sale_record::kTaxGroup] = rate;
            if (correction) {
                blocks.params[printer::sale_record::kMarker] =
                    printer::sale_record::kCorrectionMarker;
            }
            ASSERT_EQ(send(printer::kSaleLine, blocks), KESTRANE_OK) << rate << lastErrorText();
        }
        ASSERT_EQ(send(printer::kEndReceiptLines, blocks), KESTRANE_OK) << lastErrorText();
        ASSERT_EQ(send(printer::kCloseReceipt, blocks), KESTRANE_OK) << lastErrorText();
        UnInitializePort();
    }
    std::string reason;
    const auto kept = readBack(path, reason);
    ASSERT_TRUE(kept) << reason;
    EXPECT_EQ(kept->salesToday, 50000);
    // '0' and the blank go to the first rate, 'B' and '1' to the second, 'C' to the third. 'D'
    // adds 10000 to the fourth and the correction under '3' takes it away again, which leaves 0.
    EXPECT_EQ(kept->salesByRate, (std::array<std::int64_t, 4>{20000, 20000, 10000, 0}));
    {
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        Blocks blocks;
        ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(emulator.waitForPrintout("Liczba paragonów: 1\n"
                                             "Sprzedaż PLN 500,00\n"
                                             "  A 23%                               PLN 200,00\n"
                                             "  B 8%                                PLN 200,00\n"
                                             "  C 5%                                PLN 100,00\n"
                                             "  D zw.                                 PLN 0,00\n"
                                             "Stawki VAT: A 23%, B 8%, C 5%, D zw.\n"));
        UnInitializePort();
    }
    const auto afterReport = readBack(path, reason);
    ASSERT_TRUE(afterReport) << reason;
    EXPECT_EQ(afterReport->salesByRate, (std::array<std::int64_t, 4>{}));

    // No emulator is running at this point, so nothing overwrites the text. The temporary stream
    // closes at the end of the statement, which puts the whole file on disk before the next start.
    std::ofstream(path, std::ios::trunc) << "printer-emulator-state 1\nreport-number 4\n"
                                            "receipts 2\nsales 40000\nvat-rates 16 07 00 ff\n"
                                            "names 0\nend\n";
    EmulatorProcess emulator({"--state", path});
    ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
    Blocks blocks;
    ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
    EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY nr 5 "));
    // The old format has one sum for the day, so all 40000 appears under A and nothing under B.
    EXPECT_TRUE(emulator.waitForPrintout("Sprzedaż PLN 400,00\n"
                                         "  A 22%                               PLN 400,00\n"
                                         "  B 7%                                  PLN 0,00\n"));
    // The report is a change, so the file has been saved anew by now, and its first line shows the
    // format it was saved in.
    const auto rewritten = readBack(path, reason);
    ASSERT_TRUE(rewritten) << reason;
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "printer-emulator-state 2") << "written in the format of now";
}

// A state in a folder the emulator may no longer write to: the change under
// way is carried out, then the printer says its memory failed (the status
// answer, an event) and refuses every fiscal sequence with its memory fault,
// while what keeps nothing goes on; once the folder is writable again the
// next fiscal sequence keeps the memory and goes through. Root writes
// anywhere, so this needs an ordinary user.
TEST(StateFileFault, MemoryThatCannotBeWrittenIsToldAndRefusesFiscalSequences) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    // The test changes permissions on the folder, so it needs one of its own. There is no fixture
    // here, and the folder is removed at the end of the test.
    const std::string folder = harness::uniqueTempPath("state-folder");
    fs::create_directory(folder);
    const std::string path = folder + "/printer.state";
    const std::string socketPath = harness::uniqueTempPath("control");
    {
        EmulatorProcess emulator({"--state", path, "--control", socketPath});
        harness::ControlClient client(socketPath);
        ASSERT_TRUE(client.connected());
        // Asked for before any change, so that the fault's events reach this client.
        ASSERT_EQ(client.command("watch on"), "ok");
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        Blocks blocks;
        writeNames(blocks, kNames);
        ASSERT_EQ(send(printer::kNamesDatabase, blocks), KESTRANE_OK) << lastErrorText();
        // Mode 0500 lets the owner list and enter the folder but not create, rename or remove
        // entries. The existing file could still be written in place, so the expected fault rests
        // on a save that needs a new entry in the folder.
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

        EXPECT_EQ(printReceipt(), KESTRANE_OK) << "the receipt under way is printed";
        EXPECT_TRUE(client.waitForEvent("event memory-fault --state " + path + ": cannot "));
        EXPECT_TRUE(client.waitForEvent("event status 0x21 memory-fault"));
        EXPECT_EQ(client.command("status"), "ok 0x21 memory-fault");
        EXPECT_TRUE(emulator.waitForReport("printer-emulator: --state " + path + ": cannot "));

        // Holds the format by reference, so the loop can recognise the names sequence by its
        // address.
        struct Fiscal {
            const char *name;
            const printer::SequenceFormat &format;
        };
        for (const Fiscal &f :
             {Fiscal{"begin", printer::kBeginReceipt}, Fiscal{"report", printer::kDailyReport},
              Fiscal{"names", printer::kNamesDatabase}, Fiscal{"rates", printer::kWriteVatRates}}) {
            // The names sequence gets a proper names block, so that its refusal comes from the
            // memory fault and not from its contents.
            if (&f.format == &printer::kNamesDatabase) {
                writeNames(blocks, kNames);
            }
            EXPECT_EQ(send(f.format, blocks), KESTRANE_PRINTER_ERROR) << f.name;
            // The space after the number keeps a longer number with the same first digits from
            // matching.
            EXPECT_NE(lastErrorText().find("nr " + std::to_string(printer::kMemoryFault) + " "),
                      std::string::npos)
                << f.name << ": " << lastErrorText();
        }
        // The low bit comes from the receipt printed while the save failed. The byte does not show
        // the fault itself, which the control channel reports in words.
        EXPECT_EQ(statusByte(), 0x21) << "the status request is answered";
        EXPECT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK) << "nothing fiscal";
        EXPECT_EQ(send(printer::kControlPrintout, blocks), KESTRANE_OK) << "nothing fiscal";

        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        // The first sequence of this receipt finds the folder writable, saves what was pending and
        // is then carried out.
        EXPECT_EQ(printReceipt(), KESTRANE_OK) << lastErrorText();
        EXPECT_TRUE(client.waitForEvent("event memory-saved"));
        EXPECT_EQ(client.command("status"), "ok 0x21");
        UnInitializePort();
    }
    std::string reason;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto kept = emulator::parseFiscalMemory(text.str(), reason);
    ASSERT_TRUE(kept) << reason;
    // Two receipts: the one printed during the fault and the one after it. The refused begin added
    // nothing.
    EXPECT_EQ(kept->receiptsToday, 2U) << "the receipt printed while the memory failed is kept";
    fs::remove_all(folder);
}

// Killed at a moment drawn anew each round, while the library sends change
// after change: the next start finds the memory of the last change confirmed,
// or of the one under way, and never anything else.
TEST_F(StateFile, KillAtAnyMomentLeavesOldOrNew) {
    // A fixed seed gives the same waits in every run, though the change each one interrupts still
    // depends on timing.
    std::mt19937 draw(35);
    emulator::FiscalMemory confirmed;
    // Runs on across the rounds, so a change number is not used twice, even when its change
    // failed.
    int next = 0;
    int rounds = 0;
    for (; rounds < 12; ++rounds) {
        EmulatorProcess emulator({"--state", path});
        ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
        const pid_t pid = emulator.pid();
        // From 0 to just under 60 ms, so a kill may come before the first change is confirmed or
        // well into the stream.
        const auto wait = std::chrono::microseconds(draw() % 60000);
        std::thread killer([pid, wait] {
            std::this_thread::sleep_for(wait);
            ::kill(pid, SIGKILL);
        });
        emulator::FiscalMemory underWay = confirmed;
        for (int sent = 0; sent < 200; ++sent) {
            const Change change{next++};
            // Worked out before sending, because the kill may come after the file was saved and
            // before the answer arrived. In that case the file rightly holds a change the library
            // saw fail.
            underWay = change.after(confirmed);
            if (change.send() != KESTRANE_OK) {
                break;
            }
            confirmed = underWay;
        }
        // Joined even when all 200 changes went through before the kill, so the signal has been
        // sent before the process is finished with and the file is read.
        killer.join();
        emulator.killNow();
        UnInitializePort();

        std::string reason;
        const auto found = readBack(path, reason);
        ASSERT_TRUE(found) << "round " << rounds << ": " << reason;
        ASSERT_TRUE(*found == confirmed || *found == underWay)
            << "round " << rounds << ": neither the last confirmed change nor the one under way";
        // The next round goes on from what the file holds, which may be the unconfirmed change.
        // Keeping the old value would make every later prediction wrong.
        confirmed = *found;
    }
    // And the emulator takes what it left.
    EmulatorProcess emulator({"--state", path});
    ASSERT_EQ(openOn(emulator.path()), KESTRANE_OK) << lastErrorText();
    EXPECT_EQ(statusByte(), confirmed.receiptsToday > 0 ? 0x21 : 0x20);
    Blocks blocks;
    ASSERT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK) << lastErrorText();
    EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY nr " +
                                         std::to_string(confirmed.reportNumber + 1) + " "));
    EXPECT_TRUE(emulator.waitForPrintout(
        "Liczba paragonów: " + std::to_string(confirmed.receiptsToday) + "\n"));
    // Guards against a hollow pass: reports are every fourth change, so a number still at 0 would
    // mean the kills came too early to test much.
    EXPECT_GT(confirmed.reportNumber, 0) << "no report reached the file in " << rounds << " rounds";
}

} // namespace
