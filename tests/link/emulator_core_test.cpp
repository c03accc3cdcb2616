// The emulator's working parts on their own: the printer's bounds, its
// conditions taken together and its cancel key, the tally of replies written,
// given up and requests cut off, of garbage before replies, and its line's
// reader. Built for Linux and for Windows (run under Wine).
#include "control_channel/tally.h"
#include "emulator/line_pacing.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"
#include "harness/frames.h"
#include "printer/commands.h"
#include "printer/errors.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <sstream>

namespace {

using emulator::Condition;
using emulator::PrinterModel;

std::array<std::uint8_t, 4> le32(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> saleRecord(std::int64_t quantity, std::int64_t price,
                                     bool correction = false) {
    namespace r = printer::sale_record;
    std::vector<std::uint8_t> record(r::kSize, ' ');
    record[r::kMarker] = correction ? r::kCorrectionMarker : r::kSaleMarker;
    const auto q = le32(quantity);
    const auto p = le32(price);
    std::copy(q.begin(), q.end(), record.begin() + r::kQuantity);
    std::copy(p.begin(), p.end(), record.begin() + r::kPrice);
    return record;
}

class Printer : public ::testing::Test {
  protected:
    std::uint8_t issue(const printer::SequenceFormat &format,
                       const std::vector<std::uint8_t> &params = {}) {
        std::vector<std::uint8_t> block = params;
        block.resize(static_cast<std::size_t>(format.paramLength));
        return model.handle(format.number, format.mode, block).printerError;
    }
    std::uint8_t begin() { return issue(printer::kBeginReceipt, {0, 0, 0, 0}); }
    std::uint8_t sale(std::int64_t quantity, std::int64_t price, bool correction = false) {
        return issue(printer::kSaleLine, saleRecord(quantity, price, correction));
    }
    std::uint8_t finish() {
        const std::uint8_t ended = issue(printer::kEndReceiptLines);
        return ended != 0 ? ended : issue(printer::kCloseReceipt);
    }

    std::ostringstream printout;
    PrinterModel model{printout};
};

TEST_F(Printer, ReceiptHoldsABoundedNumberOfLines) {
    ASSERT_EQ(begin(), 0);
    for (std::size_t i = 0; i < PrinterModel::kMaxReceiptLines; ++i) {
        ASSERT_EQ(sale(10000, 1), 0) << i;
    }
    // An endless series of sale lines: every one past the bound is refused
    // and kept nowhere.
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(sale(10000, 1), printer::kTooManyLines);
    }
    ASSERT_EQ(finish(), 0);
    EXPECT_NE(printout.str().find("SUMA PLN 5,00\n"), std::string::npos);
}

TEST_F(Printer, ReceiptSumStaysInRange) {
    constexpr std::int64_t kMax32 = 2'147'483'647;
    struct Case {
        const char *name;
        std::vector<std::array<std::int64_t, 3>> lines; // quantity, price, correction
        std::uint8_t lastError;                         // of the last line
        const char *sum;                                // printed when the receipt closes
    };
    const Case cases[] = {
        {"the largest line", {{kMax32, kMax32, 0}}, printer::kReceiptSumRange, "SUMA PLN 0,00\n"},
        {"up to the bound", {{10000, kMax32 - 1, 0}, {10000, 1, 0}}, 0, "SUMA PLN 21474836,47\n"},
        {"one grosz past it",
         {{10000, kMax32, 0}, {10000, 1, 0}},
         printer::kReceiptSumRange,
         "SUMA PLN 21474836,47\n"},
        {"a correction below zero",
         {{10000, 100, 0}, {10000, 101, 1}},
         printer::kReceiptSumRange,
         "SUMA PLN 1,00\n"},
        {"a negative price", {{10000, -5, 0}}, printer::kReceiptSumRange, "SUMA PLN 0,00\n"},
        {"a correction to zero", {{10000, 100, 0}, {10000, 100, 1}}, 0, "SUMA PLN 0,00\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printout.str({});
        ASSERT_EQ(begin(), 0);
        std::uint8_t last = 0;
        for (const auto &line : c.lines) {
            last = sale(line[0], line[1], line[2] != 0);
        }
        EXPECT_EQ(last, c.lastError);
        ASSERT_EQ(finish(), 0);
        EXPECT_NE(printout.str().find(c.sum), std::string::npos) << printout.str();
        ASSERT_EQ(issue(printer::kDailyReport), 0);
    }
}

TEST_F(Printer, DaySalesStayInRange) {
    // Receipts of the largest sum until the day's sales are full.
    constexpr std::int64_t kReceipt = 2'147'483'647;
    const std::int64_t fit = PrinterModel::kMaxDaySales / kReceipt;
    for (std::int64_t i = 0; i < fit; ++i) {
        ASSERT_EQ(begin(), 0);
        ASSERT_EQ(sale(10000, kReceipt), 0) << i;
        ASSERT_EQ(finish(), 0);
    }
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(sale(10000, kReceipt), printer::kDaySalesRange);
    const std::int64_t room = PrinterModel::kMaxDaySales - fit * kReceipt;
    EXPECT_EQ(sale(10000, room), 0);
    ASSERT_EQ(finish(), 0);
    printout.str({});
    ASSERT_EQ(issue(printer::kDailyReport), 0);
    EXPECT_NE(printout.str().find("Sprzedaż PLN 99999999999,99\n"), std::string::npos)
        << printout.str();
    // The report starts a new day.
    ASSERT_EQ(begin(), 0);
    EXPECT_EQ(sale(10000, kReceipt), 0);
}

// Every set of conditions: the status byte, and the refusal of a sequence that
// prints (the control printout) and of one that does not (the VAT rates read).
// Off line wins over everything, an open cover over missing paper; the status
// request is answered whatever holds, and a refused printout leaves the paper
// blank.
TEST_F(Printer, ConditionsTogetherGiveOneStatusAndOneRefusal) {
    struct Case {
        std::initializer_list<Condition> holding;
        std::uint8_t status;
        std::uint8_t printing;    // refusal of the control printout (0: printed)
        std::uint8_t notPrinting; // refusal of the VAT rates read
    };
    const Case cases[] = {
        {{}, 0x20, 0, 0},
        {{Condition::PaperLow}, 0x30, 0, 0},
        {{Condition::PaperOut}, 0x60, printer::kPaperOut, 0},
        {{Condition::CoverOpen}, 0xA0, printer::kCoverOpen, 0},
        {{Condition::PaperOut, Condition::CoverOpen}, 0xE0, printer::kCoverOpen, 0},
        {{Condition::PaperOut, Condition::PaperLow}, 0x70, printer::kPaperOut, 0},
        {{Condition::Offline}, 0x00, printer::kOffline, printer::kOffline},
        {{Condition::Offline, Condition::CoverOpen, Condition::PaperOut, Condition::PaperLow},
         0xD0,
         printer::kOffline,
         printer::kOffline},
    };
    for (const Case &c : cases) {
        std::string name;
        for (const Condition condition : c.holding) {
            const auto info =
                std::find_if(std::begin(emulator::kConditions), std::end(emulator::kConditions),
                             [&](const auto &i) { return i.condition == condition; });
            name += std::string(info->name) + " ";
        }
        SCOPED_TRACE(name.empty() ? "none" : name);
        for (const Condition condition : c.holding) {
            model.setCondition(condition, true);
        }
        EXPECT_EQ(model.statusByte(), c.status);
        const emulator::PrinterReply status =
            model.handle(printer::kStatusRequest.number, printer::kStatusRequest.mode, {});
        EXPECT_EQ(status.printerError, 0);
        ASSERT_EQ(status.length, printer::status_answer::kSize);
        EXPECT_EQ(status.data[printer::status_answer::kStatusByte], c.status);

        printout.str({});
        EXPECT_EQ(issue(printer::kControlPrintout), c.printing);
        EXPECT_EQ(printout.str().empty(), c.printing != 0) << printout.str();
        EXPECT_EQ(issue(printer::kReadVatRates), c.notPrinting);

        for (const Condition condition : c.holding) {
            model.setCondition(condition, false);
            EXPECT_FALSE(model.holds(condition));
        }
        EXPECT_EQ(model.statusByte(), 0x20);
    }
}

// The cancel key: nothing to cancel without a receipt; with one, refused while
// the printer cannot print, then the receipt goes and a new one can begin.
TEST_F(Printer, CancelKeyDropsAnOpenReceiptOnlyWhenItCanPrint) {
    EXPECT_EQ(model.cancelReceipt(), printer::kNoReceiptOpen);
    ASSERT_EQ(issue(printer::kBeginReceipt), 0);
    EXPECT_EQ(model.statusByte(), 0x24);
    model.setCondition(Condition::CoverOpen, true);
    EXPECT_EQ(model.cancelReceipt(), printer::kCoverOpen);
    model.setCondition(Condition::CoverOpen, false);
    model.setCondition(Condition::Offline, true);
    EXPECT_EQ(model.cancelReceipt(), printer::kOffline);
    model.setCondition(Condition::Offline, false);
    EXPECT_EQ(model.statusByte(), 0x24); // still open
    printout.str({});
    EXPECT_EQ(model.cancelReceipt(), 0);
    EXPECT_NE(printout.str().find("PARAGON ANULOWANY (pozycji: 0)"), std::string::npos);
    EXPECT_EQ(model.statusByte(), 0x20);
    EXPECT_EQ(model.cancelReceipt(), printer::kNoReceiptOpen);
    EXPECT_EQ(issue(printer::kBeginReceipt), 0);
}

// Characters of a UTF-8 line.
std::size_t columns(const std::string &line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Every printout keeps the printer's line width: rules and banners fill it
// exactly, nothing runs past it; the control printout gives every name its
// rate column at the line's end, "-" where the name carries no rate.
TEST_F(Printer, PrintoutsKeepOneLineWidthAndOneColumnLayout) {
    namespace names = printer::names_block;
    const std::string fields[names::kRecordCount] = {
        "KASZKA MANNA 1kg           0", "CZEKOLADKI MILKY WAY        ",
        "CUKIER KRYSZTA\xA3 BARDZO BIA\xA3Y", "S\xD3L KUCHENNA Z WIELICZKI   0",
        "BUDY\xD1 CZEKOLADOWY WINIARY  0"};
    std::vector<std::uint8_t> database(names::kSize, ' ');
    for (std::size_t r = 0; r < names::kRecordCount; ++r) {
        database[r * names::kRecordSize + names::kLead] = names::kLeadByte;
        std::copy(fields[r].begin(), fields[r].end(),
                  database.begin() +
                      static_cast<std::ptrdiff_t>(r * names::kRecordSize + names::kText));
    }
    ASSERT_EQ(issue(printer::kControlPrintout), 0); // the database still empty
    ASSERT_EQ(issue(printer::kNamesDatabase, database), 0);
    ASSERT_EQ(issue(printer::kControlPrintout), 0);
    ASSERT_EQ(issue(printer::kWriteVatRates, {22, 7, 0, 0xFF}), 0);
    ASSERT_EQ(begin(), 0);
    ASSERT_EQ(sale(10000, 10000), 0);
    ASSERT_EQ(sale(10000, 10000, true), 0);
    ASSERT_EQ(finish(), 0);
    ASSERT_EQ(begin(), 0);
    ASSERT_EQ(model.cancelReceipt(), 0);
    for (int report = 0; report < 10; ++report) { // "nr 10": a title one longer
        ASSERT_EQ(issue(printer::kDailyReport), 0);
    }

    std::istringstream lines(printout.str());
    std::vector<std::string> rows;
    int banners = 0;
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_LE(columns(line), emulator::kPrintoutColumns);
        if (line.starts_with("==") || line.starts_with("--")) {
            EXPECT_EQ(columns(line), emulator::kPrintoutColumns);
            EXPECT_TRUE(line.ends_with(line.substr(0, 2)));
            ++banners;
        }
        if (line.size() > 3 && line[1] >= '1' && line[1] <= '5' && line.substr(2, 2) == ". ") {
            rows.push_back(line);
        }
    }
    EXPECT_EQ(banners, 2 + 2 + 3 + 2 + 20); // control printouts, receipt, cancelled, reports
    const std::string expected[] = {
        " 1. KASZKA MANNA 1kg" + std::string(12 + 15, ' ') + "0",
        " 2. CZEKOLADKI MILKY WAY" + std::string(8 + 15, ' ') + "-",
        " 3. CUKIER KRYSZTAŁ BARDZO BIAŁY" + std::string(15, ' ') + "-",
        " 4. SÓL KUCHENNA Z WIELICZKI" + std::string(4 + 15, ' ') + "0",
        " 5. BUDYŃ CZEKOLADOWY WINIARY" + std::string(3 + 15, ' ') + "0",
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], expected[i]);
        EXPECT_EQ(columns(rows[i]), emulator::kPrintoutColumns);
    }
    EXPECT_NE(printout.str().find("(baza nazw pusta)"), std::string::npos);
}

TEST(PrinterErrors, BoundsHaveTheirOwnNumbersAndTexts) {
    EXPECT_EQ(printer::kTooManyLines, 8);
    EXPECT_EQ(printer::kReceiptSumRange, 9);
    EXPECT_EQ(printer::kDaySalesRange, 10);
    EXPECT_EQ(printer::printerErrorMeaning(8), "za dużo pozycji na paragonie");
    EXPECT_EQ(printer::printerErrorMeaning(9), "suma paragonu poza zakresem");
    EXPECT_EQ(printer::printerErrorMeaning(10), "sprzedaż dnia poza zakresem");
}

// ---- the tally ------------------------------------------------------------

TEST(Tally, RepliesCountOnceWrittenOrGivenUp) {
    std::ostringstream printout;
    PrinterModel model(printout);
    emulator::Responder responder(model, {});
    int handed = 0;
    const emulator::Responder::ReplySink sink = [&](std::span<const std::uint8_t>, std::size_t,
                                                    emulator::Clock::duration) { ++handed; };
    // One request at a time, as the library asks: each reply settled before
    // the next request comes.
    const bool written[] = {true, false, true};
    for (std::uint8_t tag = 0; tag < 3; ++tag) {
        responder.receive(harness::statusRequestFrame(tag), sink);
        ASSERT_EQ(handed, tag + 1);
        // Handed over, not yet out: counted nowhere yet.
        EXPECT_EQ(responder.tally().requests, tag);
        if (written[tag]) {
            responder.replyWritten();
        } else {
            responder.replyUnwritten();
        }
    }
    const auto half = harness::statusRequestFrame(3);
    responder.receive(std::span(half).first(4), sink);
    responder.dropPartialRequest();
    const control::Tally &tally = responder.tally();
    EXPECT_EQ(tally.requests, 4U);
    EXPECT_EQ(tally.clean, 2U);
    EXPECT_EQ(tally.unwritten, 1U);
    EXPECT_EQ(tally.cutOff, 1U);
    EXPECT_EQ(tally.late, 0U);
    EXPECT_EQ(tally.requests, tally.clean + tally.nak + tally.silent + tally.broken +
                                  tally.refusedTotal() + tally.unwritten + tally.late +
                                  tally.cutOff);
}

// A reply written after the next request began to arrive is late, whatever
// its kind: the far end had given up on it. Replies written before it are
// not, and the new request's own reply is counted by its own time.
TEST(Tally, ReplyWrittenAfterANewerRequestCountsLate) {
    std::ostringstream printout;
    PrinterModel model(printout);
    emulator::Responder responder(model, {});
    const emulator::Responder::ReplySink sink = [](std::span<const std::uint8_t>, std::size_t,
                                                   emulator::Clock::duration) {};
    responder.receive(harness::statusRequestFrame(0), sink);
    responder.replyWritten(); // in time
    responder.receive(harness::statusRequestFrame(1), sink);
    auto unreadable = harness::statusRequestFrame(2);
    unreadable[unreadable.size() - 2] ^= 0x5A; // its CRC: answered with NAK
    responder.receive(unreadable, sink);
    // Its first byte alone overtakes the two before it.
    const auto third = harness::statusRequestFrame(3);
    responder.receive(std::span(third).first(1), sink);
    responder.replyWritten(); // the status request: late
    responder.replyWritten(); // the NAK: late too
    responder.receive(std::span(third).subspan(1), sink);
    responder.replyWritten(); // in time
    const control::Tally &tally = responder.tally();
    EXPECT_EQ(tally.requests, 4U);
    EXPECT_EQ(tally.clean, 2U);
    EXPECT_EQ(tally.late, 2U);
    EXPECT_EQ(tally.nak, 0U);
    EXPECT_EQ(tally.requests, tally.clean + tally.nak + tally.silent + tally.broken +
                                  tally.refusedTotal() + tally.unwritten + tally.late +
                                  tally.cutOff);
}

TEST(Tally, WrittenAndReadBack) {
    control::Tally tally;
    tally.requests = 12;
    tally.clean = 5;
    tally.nak = 1;
    tally.silent = 1;
    tally.broken = 1;
    tally.refused[8] = 1;
    tally.unwritten = 1;
    tally.late = 1;
    tally.cutOff = 1;
    tally.garbage = 2;
    tally.garbageBytes = 19;
    const std::string line = control::formatTally(tally);
    EXPECT_EQ(line,
              "tally: requests=12 clean=5 nak=1 silent=1 broken=1 broken-refusals=0 "
              "refused=1 unwritten=1 late=1 cut-off=1 garbage=2 garbage-bytes=19 refused-8=1");
    EXPECT_EQ(control::parseTally(line), tally);
}

// Garbage before every reply: 1 to 16 bytes, never ACK or NAK (either would
// start a reply); the tally counts a reply and its garbage once it is written,
// and a reply given up counts as unwritten with its garbage left out.
TEST(Tally, GarbageCountsWithTheRepliesWritten) {
    std::ostringstream paper;
    PrinterModel model(paper);
    emulator::FaultOptions faults;
    faults.garbageRate = 1;
    faults.seed = 7;
    emulator::Responder responder(model, faults);
    std::vector<std::vector<std::uint8_t>> handed;
    const emulator::Responder::ReplySink sink = [&](std::span<const std::uint8_t> bytes,
                                                    std::size_t, emulator::Clock::duration) {
        handed.emplace_back(bytes.begin(), bytes.end());
    };
    constexpr int kReplies = 200;
    std::uint64_t writtenGarbage = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kReplies); ++i) {
        responder.receive(harness::statusRequestFrame(static_cast<std::uint8_t>(i)), sink);
        ASSERT_EQ(handed.size(), i + 1);
        const auto &bytes = handed[i];
        const auto reply = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
            return b == wire::kAck || b == wire::kNak;
        });
        ASSERT_NE(reply, bytes.end()) << i;
        EXPECT_EQ(*reply, wire::kAck) << i;
        const auto garbage = static_cast<std::size_t>(reply - bytes.begin());
        EXPECT_GE(garbage, 1U) << i;
        EXPECT_LE(garbage, emulator::Responder::kMaxGarbageBytes) << i;
        longest = std::max(longest, garbage);
        if (i + 1 < static_cast<std::size_t>(kReplies)) {
            responder.replyWritten();
            writtenGarbage += garbage;
        } else {
            responder.replyUnwritten();
        }
    }
    EXPECT_EQ(longest, emulator::Responder::kMaxGarbageBytes); // the whole range is drawn
    const control::Tally &tally = responder.tally();
    EXPECT_EQ(tally.requests, static_cast<std::uint64_t>(kReplies));
    EXPECT_EQ(tally.clean, static_cast<std::uint64_t>(kReplies - 1));
    EXPECT_EQ(tally.unwritten, 1U);
    EXPECT_EQ(tally.garbage, static_cast<std::uint64_t>(kReplies - 1));
    EXPECT_EQ(tally.garbageBytes, writtenGarbage);
}

// The reader takes formatTally's lines, the largest counts included, and
// nothing else.
TEST(Tally, ReaderTakesWhatFormatTallyWritesAndNothingElse) {
    control::Tally largest;
    largest.requests = UINT64_MAX;
    largest.garbageBytes = UINT64_MAX;
    largest.refused[255] = UINT64_MAX;
    for (const control::Tally &tally : {control::Tally{}, largest}) {
        EXPECT_EQ(control::parseTally(control::formatTally(tally)), tally);
    }
    EXPECT_EQ(control::formatTally({}), "tally: requests=0 clean=0 nak=0 silent=0 broken=0 "
                                        "broken-refusals=0 refused=0 unwritten=0 late=0 "
                                        "cut-off=0 garbage=0 garbage-bytes=0");

    const char *const notTallies[] = {
        "",
        "requests=1",                           // no prefix
        "Tally: requests=1",                    // another word
        "tally: requests",                      // no value
        "tally: requests=",                     // an empty value
        "tally: requests=-1",                   // below zero
        "tally: requests=1x",                   // not a number
        "tally: requests=18446744073709551616", // beyond 64 bits
        "tally: noise=3",                       // a name it does not write
        "tally: refused=1",                     // a total without its parts
        "tally: refused=0 refused-5=1",         // parts that do not add up
        "tally: refused=1 refused-256=1",       // no such printer error
        "tally: refused=1 refused-x=1",         // no error number
    };
    for (const char *line : notTallies) {
        EXPECT_FALSE(control::parseTally(line).has_value()) << '"' << line << '"';
    }
}

} // namespace
