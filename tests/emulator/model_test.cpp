// The emulated printer and its tally on their own, without a line: the
// printer's conditions taken together (which refusal wins, what is still
// answered, that a refused sequence prints nothing), the cancel key, garbage
// before replies as the tally counts it, and the tally line's reader refusing
// what formatTally never writes.
#include "emulator/line_pacing.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"
#include "emulator/tally.h"
#include "protocol/printer_commands.h"
#include "protocol/printer_errors.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <sstream>
#include <vector>

namespace {

using emulator::Condition;
using emulator::PrinterModel;
using emulator::PrinterReply;

class Model : public ::testing::Test {
  protected:
    // The printer error of one sequence, its parameters all zero.
    std::uint8_t issue(const printer::SequenceFormat &format) {
        const std::vector<std::uint8_t> params(static_cast<std::size_t>(format.paramLength), 0);
        return model.handle(format.number, format.mode, params).printerError;
    }

    std::ostringstream paper;
    PrinterModel model{paper};
};

// Every set of conditions: the status byte, and the refusal of a sequence that
// prints (the control printout) and of one that does not (the VAT rates read).
// Off line wins over everything, an open cover over missing paper; the status
// request is answered whatever holds, and a refused printout leaves the paper
// blank.
TEST_F(Model, ConditionsTogetherGiveOneStatusAndOneRefusal) {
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
            const auto info = std::find_if(std::begin(emulator::kConditions),
                                           std::end(emulator::kConditions),
                                           [&](const auto &i) { return i.condition == condition; });
            name += std::string(info->name) + " ";
        }
        SCOPED_TRACE(name.empty() ? "none" : name);
        for (const Condition condition : c.holding) {
            model.setCondition(condition, true);
        }
        EXPECT_EQ(model.statusByte(), c.status);
        const PrinterReply status = model.handle(printer::kStatusRequest.number,
                                                 printer::kStatusRequest.mode, {});
        EXPECT_EQ(status.printerError, 0);
        ASSERT_EQ(status.length, printer::status_answer::kSize);
        EXPECT_EQ(status.data[printer::status_answer::kStatusByte], c.status);

        paper.str({});
        EXPECT_EQ(issue(printer::kControlPrintout), c.printing);
        EXPECT_EQ(paper.str().empty(), c.printing != 0) << paper.str();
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
TEST_F(Model, CancelKeyDropsAnOpenReceiptOnlyWhenItCanPrint) {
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
    paper.str({});
    EXPECT_EQ(model.cancelReceipt(), 0);
    EXPECT_NE(paper.str().find("PARAGON ANULOWANY (pozycji: 0)"), std::string::npos);
    EXPECT_EQ(model.statusByte(), 0x20);
    EXPECT_EQ(model.cancelReceipt(), printer::kNoReceiptOpen);
    EXPECT_EQ(issue(printer::kBeginReceipt), 0);
}

std::vector<std::uint8_t> statusFrame(std::uint8_t tag) {
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const std::size_t n = wire::encodeRequest(tag, printer::kStatusRequest.number,
                                              printer::kStatusRequest.mode, {}, frame);
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Garbage before every reply: 1 to 16 bytes, never ACK or NAK (either would
// start a reply); the tally counts a reply and its garbage once it is written,
// and a reply given up counts as unwritten with its garbage left out.
TEST(TallyOfGarbage, CountsWhatWasWrittenBeforeTheReplies) {
    std::ostringstream paper;
    PrinterModel model(paper);
    emulator::FaultOptions faults;
    faults.garbageRate = 1;
    faults.seed = 7;
    emulator::Responder responder(model, faults);
    std::vector<std::vector<std::uint8_t>> handed;
    const emulator::Responder::ReplySink sink =
        [&](std::span<const std::uint8_t> bytes, std::size_t, emulator::Clock::duration) {
            handed.emplace_back(bytes.begin(), bytes.end());
        };
    constexpr int kReplies = 200;
    for (int i = 0; i < kReplies; ++i) {
        responder.receive(statusFrame(static_cast<std::uint8_t>(i)), sink);
    }
    ASSERT_EQ(handed.size(), static_cast<std::size_t>(kReplies));
    std::uint64_t writtenGarbage = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < handed.size(); ++i) {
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
        if (i + 1 < handed.size()) {
            responder.replyWritten();
            writtenGarbage += garbage;
        } else {
            responder.replyUnwritten();
        }
    }
    EXPECT_EQ(longest, emulator::Responder::kMaxGarbageBytes); // the whole range is drawn
    const emulator::Tally &tally = responder.tally();
    EXPECT_EQ(tally.requests, static_cast<std::uint64_t>(kReplies));
    EXPECT_EQ(tally.clean, static_cast<std::uint64_t>(kReplies - 1));
    EXPECT_EQ(tally.unwritten, 1U);
    EXPECT_EQ(tally.garbage, static_cast<std::uint64_t>(kReplies - 1));
    EXPECT_EQ(tally.garbageBytes, writtenGarbage);
}

// The reader takes formatTally's lines, the largest counts included, and
// nothing else.
TEST(TallyLine, ReaderTakesWhatFormatTallyWritesAndNothingElse) {
    emulator::Tally largest;
    largest.requests = UINT64_MAX;
    largest.garbageBytes = UINT64_MAX;
    largest.refused[255] = UINT64_MAX;
    for (const emulator::Tally &tally : {emulator::Tally{}, largest}) {
        EXPECT_EQ(emulator::parseTally(emulator::formatTally(tally)), tally);
    }
    EXPECT_EQ(emulator::formatTally({}), "tally: requests=0 clean=0 nak=0 silent=0 broken=0 "
                                         "broken-refusals=0 refused=0 unwritten=0 cut-off=0 "
                                         "garbage=0 garbage-bytes=0");

    const char *const notTallies[] = {
        "",
        "requests=1",                                     // no prefix
        "Tally: requests=1",                              // another word
        "tally: requests",                                // no value
        "tally: requests=",                               // an empty value
        "tally: requests=-1",                             // below zero
        "tally: requests=1x",                             // not a number
        "tally: requests=18446744073709551616",           // beyond 64 bits
        "tally: noise=3",                                 // a name it does not write
        "tally: refused=1",                               // a total without its parts
        "tally: refused=0 refused-5=1",                   // parts that do not add up
        "tally: refused=1 refused-256=1",                 // no such printer error
        "tally: refused=1 refused-x=1",                   // no error number
    };
    for (const char *line : notTallies) {
        EXPECT_FALSE(emulator::parseTally(line).has_value()) << '"' << line << '"';
    }
}

} // namespace
