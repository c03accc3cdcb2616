// The emulated fiscal printer: checks each sequence against the command set,
// keeps the receipt, names database, VAT rates and display state, refuses what
// a printer refuses, and writes what it would print as UTF-8 text.
#pragma once

#include "control_channel/protocol.h"
#include "emulator/fiscal_memory.h"
#include "printer/commands.h"
#include "printer/conditions.h"
#include "wire/frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The conditions are the printer's; the printout's width is the control
// channel's.
using control::kPrintoutColumns;
using printer::Condition;
using printer::ConditionInfo;
using printer::kConditions;

struct PrinterReply {
    std::uint8_t printerError = wire::kNoPrinterError;
    std::array<std::uint8_t, wire::kMaxPayload> data{};
    std::size_t length = 0;
    std::span<const std::uint8_t> bytes() const { return {data.data(), length}; }
};

class PrinterModel {
  public:
    // The printer's bounds. A sale line past one of them is refused and
    // leaves the receipt as it was, so memory stays flat whatever is sent.
    static constexpr std::size_t kMaxReceiptLines = 500;
    // A receipt's sum, in grosze, stays within what the begin block's 32-bit
    // total can declare; a correction cannot take it below zero.
    static constexpr std::int64_t kMaxReceiptSum = 2'147'483'647;
    // The day's sales, in grosze: thirteen digits on the daily report.
    static constexpr std::int64_t kMaxDaySales = 9'999'999'999'999;

    // Every printout goes to paper whole, flushed; and to the watch, if set.
    explicit PrinterModel(std::ostream &paper) : paper_(paper) {}

    // Carries out one sequence and returns the printer's answer.
    PrinterReply handle(std::uint8_t sequence, std::uint8_t mode,
                        std::span<const std::uint8_t> params);

    std::uint8_t statusByte() const;

    void setCondition(Condition condition, bool holds);
    bool holds(Condition condition) const;

    // The printer's own cancel key: drops an open receipt and prints that it
    // was cancelled. Returns the printer error that stops it, or 0.
    std::uint8_t cancelReceipt();

    // Power lost: what the printer keeps only while on goes, the open receipt.
    void losePower();

    // A roll of this many printed lines: paper-low at kPaperLowLines left,
    // paper-out when none; nothing: a roll that never ends.
    static constexpr int kPaperLowLines = 20;
    void loadPaper(std::optional<int> lines);
    // A new roll of the loaded length.
    void reloadPaper();
    std::optional<int> paperLeft() const { return paperLeft_; }

    // Called with the text of every printout, as it goes to paper.
    using PrintoutWatch = std::function<void(std::string_view printout)>;
    void watchPrintouts(PrintoutWatch watch) { printoutWatch_ = std::move(watch); }
    // Called with every text the display shows (UTF-8). The display is no
    // printout: standard output keeps a line of it as the record, the
    // printout watch does not get it.
    using DisplayWatch = std::function<void(std::string_view text)>;
    void watchDisplay(DisplayWatch watch) { displayWatch_ = std::move(watch); }

    // The fiscal memory, to keep across a restart, and to start from.
    FiscalMemory memory() const;
    void restore(const FiscalMemory &memory);
    // Called once the fiscal memory has changed, before the sequence that
    // changed it is answered, to keep it; returns why it could not be kept,
    // or nothing. While it cannot, the printer refuses every fiscal sequence
    // with kMemoryFault, calling the watch again at each to see whether
    // the memory can be kept by now.
    using MemoryWatch = std::function<std::string()>;
    void watchMemory(MemoryWatch watch) { memoryWatch_ = std::move(watch); }
    // Why the fiscal memory could not be kept, while it cannot; else empty.
    const std::string &memoryFault() const { return memoryFault_; }

  private:
    struct SaleLine {
        bool correction;
        std::string name;      // UTF-8, trailing blanks removed
        std::int64_t quantity; // ten-thousandths of a unit
        std::string unit;
        std::int64_t price; // grosze
        std::int64_t value; // grosze, negative for a correction
        std::size_t rate;   // the VAT rate's index, 0 for A
    };
    enum class Receipt { None, Open, LinesEnded };

    std::uint8_t beginReceipt(std::span<const std::uint8_t> params);
    std::uint8_t saleLine(std::span<const std::uint8_t> params);
    std::uint8_t endLines();
    std::uint8_t closeReceipt();
    std::uint8_t storeNames(std::span<const std::uint8_t> params);
    std::uint8_t controlPrintout();
    std::uint8_t dailyReport();
    std::uint8_t showDisplay(std::span<const std::uint8_t> params);
    std::uint8_t writeVatRates(std::span<const std::uint8_t> params);
    std::string vatRatesText() const;
    // "22%", or "zw." for an exempt rate.
    std::string rateText(std::size_t rate) const;
    // Why the printer cannot carry out this sequence now, or 0.
    std::uint8_t conditionRefusal(std::uint8_t sequence) const;
    // Takes lines off the roll; false, the roll used up, when it holds fewer.
    bool takePaper(int lines);
    // Sends what printout_ holds to paper as one printout, its lines taken
    // off the roll unless charged already; false, nothing printed and
    // printout_ emptied, when the roll runs out first.
    bool finishPrintout(bool charge = true);

    std::ostream &paper_;
    std::ostringstream printout_;
    PrintoutWatch printoutWatch_;
    DisplayWatch displayWatch_;
    MemoryWatch memoryWatch_;
    std::string memoryFault_;
    printer::ConditionSet conditions_{}; // by Condition
    Receipt receipt_ = Receipt::None;
    std::int64_t declaredTotal_ = 0;
    std::vector<SaleLine> lines_;
    std::int64_t receiptSum_ = 0;    // of lines_, kept within 0..kMaxReceiptSum
    std::vector<std::string> names_; // UTF-8
    std::array<std::uint8_t, printer::vat_block::kRateCount> vatRates_{};
    bool vatRatesSet_ = false;
    std::uint64_t receiptsToday_ = 0;
    std::int64_t salesToday_ = 0;
    std::array<std::int64_t, printer::vat_block::kRateCount> salesByRate_{}; // of salesToday_
    int reportNumber_ = 0;
    std::optional<int> paperRoll_; // lines of a full roll
    std::optional<int> paperLeft_;
};

} // namespace emulator
