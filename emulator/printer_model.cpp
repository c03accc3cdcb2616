#include "emulator/printer_model.h"

#include "printer/errors.h"
#include "text/cp1250.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace emulator {
namespace {

using namespace printer;

// Lowest byte first: 39 30 00 00 in hex gives 12345. The caller must make sure that four bytes
// follow at; nothing is checked here.
std::int64_t readLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes[at]) |
                            static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                            static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                            static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    // The step through 32 signed bits keeps the sign: four bytes of FF give -1, not 4294967295.
    return static_cast<std::int32_t>(v);
}

// A fixed-width Windows-1250 text field as UTF-8, trailing blanks removed.
std::string textField(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::string raw(reinterpret_cast<const char *>(bytes.data() + at), size);
    // For a field of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    raw.erase(raw.find_last_not_of(' ') + 1);
    return cp1250::toUtf8(raw);
}

// 12345 with 2 decimals -> "123,45"; negative values keep their sign.
std::string decimal(std::int64_t value, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    // The sign is printed apart from the digits, as -5 / 100 is 0 and would lose it. With two
    // decimals, -5 becomes "-0,05": the fraction is padded with zeros to its full width.
    const std::int64_t magnitude = value < 0 ? -value : value;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%lld,%0*lld", value < 0 ? "-" : "",
                  static_cast<long long>(magnitude / scale), decimals,
                  static_cast<long long>(magnitude % scale));
    return buffer;
}

// Characters of a UTF-8 text: every byte but the continuation bytes.
std::size_t columnsOf(std::string_view text) {
    // Padding by bytes would set lines with Polish letters too short: "ż" is two bytes but one
    // column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A text wider than width is returned whole, not cut, so it pushes later columns to the right.
std::string padRight(std::string text, std::size_t width) {
    const std::size_t columns = columnsOf(text);
    if (columns < width) {
        text.append(width - columns, ' ');
    }
    return text;
}

std::string padLeft(const std::string &text, std::size_t width) {
    const std::size_t columns = columnsOf(text);
    return columns < width ? std::string(width - columns, ' ') + text : text;
}

// "===== TITLE =====" across the printed line, a line end after it.
std::string banner(std::string_view title) {
    const std::size_t inner = columnsOf(title) + 2;
    // A title too long for the line gets no marks; without the test the unsigned subtraction would
    // wrap to a huge count.
    const std::size_t rest = kPrintoutColumns > inner ? kPrintoutColumns - inner : 0;
    // An odd rest puts the extra mark on the left: 7 is split into 4 and 3.
    const std::size_t left = (rest + 1) / 2;
    return std::string(left, '=') + " " + std::string(title) + " " + std::string(rest - left, '=') +
           "\n";
}

// A rule of one character across the printed line, a line end after it.
std::string rule(char mark) {
    return std::string(kPrintoutColumns, mark) + "\n";
}

// A name record of the database: its text and, when the text ends with a
// digit set off by a blank, that digit, the name's rate.
struct NameEntry {
    std::string name;
    std::string rate;
};

NameEntry splitRate(const std::string &field) {
    const std::size_t size = field.size();
    // "CHLEB 5" gives the name "CHLEB" and the rate "5", while "CHLEB 15" stays whole because a
    // digit, not a blank, precedes the last one. The cast is needed because isdigit is undefined
    // for negative char values, which UTF-8 bytes can be.
    if (size >= 3 && std::isdigit(static_cast<unsigned char>(field[size - 1])) &&
        field[size - 2] == ' ') {
        std::string name = field.substr(0, size - 1);
        name.erase(name.find_last_not_of(' ') + 1);
        return {name, field.substr(size - 1)};
    }
    return {field, {}};
}

// The VAT rate a sale line is taxed at, as its record gives it: the rate's
// digit ('0' for the first, as the names database writes it) or its letter
// ('A'). Any other byte is taken as the first rate, the printer's default
// group, so that a record that leaves the byte blank still sells.
std::size_t rateOfLine(std::uint8_t taxGroup) {
    constexpr std::size_t kRates = vat_block::kRateCount;
    if (taxGroup >= '0' && taxGroup < '0' + kRates) {
        return taxGroup - '0';
    }
    if (taxGroup >= 'A' && taxGroup < 'A' + kRates) {
        return taxGroup - 'A';
    }
    return 0;
}

char rateLetter(std::size_t rate) {
    return static_cast<char>('A' + rate);
}

// Printed lines of a printout.
int linesOf(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A sale line on the receipt: its name, then quantity, price and value.
constexpr int kSaleLinePrintedLines = 2;

// The pointer leads into the constant table, so it stays valid; an unknown number gives nullptr.
const SequenceFormat *findSequence(std::uint8_t number) {
    for (const auto &format : kAllSequences) {
        if (format.number == number) {
            return &format;
        }
    }
    return nullptr;
}

// The sequences that put something on paper: refused while there is no paper
// or the cover is open. Storing the names, showing the display text, reading
// the rates and the status request do not print.
constexpr std::uint8_t kPrintingSequences[] = {
    kBeginReceipt.number, kSaleLine.number,        kEndReceiptLines.number, kCloseReceipt.number,
    kDailyReport.number,  kControlPrintout.number, kWriteVatRates.number,
};

bool prints(std::uint8_t sequence) {
    return std::find(std::begin(kPrintingSequences), std::end(kPrintingSequences), sequence) !=
           std::end(kPrintingSequences);
}

// The sequences that change the fiscal memory when carried out.
bool changesMemory(std::uint8_t sequence) {
    return sequence == kCloseReceipt.number || sequence == kDailyReport.number ||
           sequence == kNamesDatabase.number || sequence == kWriteVatRates.number;
}

// The fiscal sequences: those that change the fiscal memory and the receipt
// that leads to such a change. A printer whose memory fails takes none.
bool fiscal(std::uint8_t sequence) {
    return changesMemory(sequence) || sequence == kBeginReceipt.number ||
           sequence == kSaleLine.number || sequence == kEndReceiptLines.number;
}

} // namespace

void PrinterModel::setCondition(Condition condition, bool holds) {
    conditions_[condition] = holds;
}

bool PrinterModel::holds(Condition condition) const {
    return conditions_[condition];
}

// Off line the printer answers only the status request. Without paper or
// with the cover open it keeps everything it holds (an open receipt stays
// open) and refuses what would print; the cover comes first, as a printer
// cannot tell whether there is paper while it is open.
std::uint8_t PrinterModel::conditionRefusal(std::uint8_t sequence) const {
    if (sequence == kStatusRequest.number) {
        return wire::kNoPrinterError;
    }
    if (holds(Condition::Offline)) {
        return kOffline;
    }
    if (prints(sequence)) {
        if (holds(Condition::CoverOpen)) {
            return kCoverOpen;
        }
        if (holds(Condition::PaperOut)) {
            return kPaperOut;
        }
    }
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::cancelReceipt() {
    if (receipt_ == Receipt::None) {
        return kNoReceiptOpen;
    }
    if (const std::uint8_t refusal = conditionRefusal(kCloseReceipt.number); refusal != 0) {
        return refusal;
    }
    printout_ << banner("PARAGON FISKALNY") << "PARAGON ANULOWANY (pozycji: " << lines_.size()
              << ")\n"
              << banner("KONIEC PARAGONU");
    if (!finishPrintout()) {
        return kPaperOut;
    }
    receipt_ = Receipt::None;
    lines_.clear();
    return wire::kNoPrinterError;
}

void PrinterModel::losePower() {
    receipt_ = Receipt::None;
    lines_.clear();
    receiptSum_ = 0;
    declaredTotal_ = 0;
    printout_.str({});
}

void PrinterModel::loadPaper(std::optional<int> lines) {
    paperRoll_ = lines;
    reloadPaper();
}

void PrinterModel::reloadPaper() {
    paperLeft_ = paperRoll_;
    const bool low = paperLeft_ && *paperLeft_ <= kPaperLowLines;
    setCondition(Condition::PaperLow, low);
    setCondition(Condition::PaperOut, paperLeft_ && *paperLeft_ == 0);
}

// A printer stops where its roll ends: what needs more lines than are left is
// not printed, and the paper is out.
bool PrinterModel::takePaper(int lines) {
    if (!paperLeft_) {
        return true;
    }
    const bool enough = *paperLeft_ >= lines;
    *paperLeft_ = enough ? *paperLeft_ - lines : 0;
    setCondition(Condition::PaperLow, *paperLeft_ <= kPaperLowLines);
    setCondition(Condition::PaperOut, *paperLeft_ == 0);
    return enough;
}

bool PrinterModel::finishPrintout(bool charge) {
    const std::string text = printout_.str();
    printout_.str({});
    if (charge && !takePaper(linesOf(text))) {
        return false;
    }
    paper_ << text << std::flush;
    if (printoutWatch_) {
        printoutWatch_(text);
    }
    return true;
}

FiscalMemory PrinterModel::memory() const {
    return {receiptsToday_, salesToday_, salesByRate_, reportNumber_,
            vatRatesSet_,   vatRates_,   names_};
}

void PrinterModel::restore(const FiscalMemory &memory) {
    receiptsToday_ = memory.receiptsToday;
    salesToday_ = memory.salesToday;
    salesByRate_ = memory.salesByRate;
    reportNumber_ = memory.reportNumber;
    vatRatesSet_ = memory.vatRatesSet;
    vatRates_ = memory.vatRates;
    names_ = memory.names;
}

std::uint8_t PrinterModel::statusByte() const {
    // At rest the printer is on line and nothing else is set.
    std::uint8_t status = status_bits::kReady;
    for (const ConditionInfo &info : kConditions) {
        status = info.applyTo(status, holds(info.condition));
    }
    if (receipt_ != Receipt::None) {
        status |= status_bits::kReceiptOpen;
    }
    if (receipt_ == Receipt::LinesEnded) {
        status |= status_bits::kLinesEnded;
    }
    if (receiptsToday_ > 0) {
        status |= status_bits::kReceiptsSinceReport;
    }
    return status;
}

PrinterReply PrinterModel::handle(std::uint8_t sequence, std::uint8_t mode,
                                  std::span<const std::uint8_t> params) {
    PrinterReply reply;
    const SequenceFormat *format = findSequence(sequence);
    if (format == nullptr) {
        reply.printerError = kUnknownSequence;
        return reply;
    }
    if (format->mode != mode) {
        reply.printerError = kWrongMode;
        return reply;
    }
    if (static_cast<std::size_t>(format->paramLength) != params.size()) {
        reply.printerError = kWrongParamLength;
        return reply;
    }
    if (const std::uint8_t refusal = conditionRefusal(sequence); refusal != 0) {
        reply.printerError = refusal;
        return reply;
    }
    // A memory that failed is tried again before each fiscal sequence.
    if (!memoryFault_.empty() && fiscal(sequence)) {
        memoryFault_ = memoryWatch_ ? memoryWatch_() : std::string();
        if (!memoryFault_.empty()) {
            reply.printerError = kMemoryFault;
            return reply;
        }
    }

    switch (sequence) {
    case kStatusRequest.number:
        reply.data[status_answer::kStatusByte] = statusByte();
        reply.length = status_answer::kSize;
        break;
    case kBeginReceipt.number:
        reply.printerError = beginReceipt(params);
        break;
    case kSaleLine.number:
        reply.printerError = saleLine(params);
        break;
    case kEndReceiptLines.number:
        reply.printerError = endLines();
        break;
    case kCloseReceipt.number:
        reply.printerError = closeReceipt();
        break;
    case kNamesDatabase.number:
        reply.printerError = storeNames(params);
        break;
    case kControlPrintout.number:
        reply.printerError = controlPrintout();
        break;
    case kDailyReport.number:
        reply.printerError = dailyReport();
        break;
    case kDisplayText.number:
        reply.printerError = showDisplay(params);
        break;
    case kWriteVatRates.number:
        reply.printerError = writeVatRates(params);
        break;
    case kReadVatRates.number:
        std::copy(vatRates_.begin(), vatRates_.end(), reply.data.begin());
        reply.length = vatRates_.size();
        // A note of the record, as the display's: no paper is taken.
        printout_ << "[odczyt stawek VAT: " << vatRatesText() << "]\n";
        finishPrintout(false);
        break;
    default:
        reply.printerError = kUnknownSequence;
        break;
    }
    // The change is carried out and answered as such; what follows is refused
    // until it can be kept.
    if (reply.printerError == wire::kNoPrinterError && memoryWatch_ && changesMemory(sequence)) {
        memoryFault_ = memoryWatch_();
    }
    return reply;
}

std::uint8_t PrinterModel::beginReceipt(std::span<const std::uint8_t> params) {
    if (receipt_ != Receipt::None) {
        return kReceiptOpen;
    }
    // The receipt's head is printed as it begins.
    if (!takePaper(linesOf(banner("PARAGON FISKALNY")))) {
        return kPaperOut;
    }
    receipt_ = Receipt::Open;
    declaredTotal_ = readLe32(params, begin_block::kTotal);
    lines_.clear();
    receiptSum_ = 0;
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::saleLine(std::span<const std::uint8_t> params) {
    if (receipt_ != Receipt::Open) {
        return receipt_ == Receipt::None ? kNoReceiptOpen : kReceiptOpen;
    }
    const std::uint8_t marker = params[sale_record::kMarker];
    if (marker != sale_record::kSaleMarker && marker != sale_record::kCorrectionMarker) {
        return kBadParameter;
    }
    if (lines_.size() >= kMaxReceiptLines) {
        return kTooManyLines;
    }
    const std::size_t rate = rateOfLine(params[sale_record::kTaxGroup]);
    const bool correction = marker == sale_record::kCorrectionMarker;
    const std::int64_t quantity = readLe32(params, sale_record::kQuantity);
    const std::int64_t price = readLe32(params, sale_record::kPrice);
    // Both are 32-bit, so neither the product nor the sums below can
    // overflow 64 bits; checked all the same, as the bounds are the point.
    std::int64_t value = 0;
    std::int64_t sum = 0;
    std::int64_t day = 0;
    if (__builtin_mul_overflow(quantity, price, &value)) {
        return kReceiptSumRange;
    }
    value = value / 10000 * (correction ? -1 : 1);
    if (__builtin_add_overflow(receiptSum_, value, &sum) || sum < 0 || sum > kMaxReceiptSum) {
        return kReceiptSumRange;
    }
    if (__builtin_add_overflow(salesToday_, sum, &day) || day > kMaxDaySales) {
        return kDaySalesRange;
    }
    // The line is printed as it comes, so a roll runs out on it.
    if (!takePaper(kSaleLinePrintedLines)) {
        return kPaperOut;
    }
    lines_.push_back(SaleLine{
        correction, textField(params, sale_record::kName, sale_record::kNameSize), quantity,
        textField(params, sale_record::kUnit, sale_record::kUnitSize), price, value, rate});
    receiptSum_ = sum;
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::endLines() {
    // No sale line is required: a receipt without lines can be ended and then closed with a total
    // of 0,00.
    if (receipt_ != Receipt::Open) {
        return receipt_ == Receipt::None ? kNoReceiptOpen : kReceiptOpen;
    }
    receipt_ = Receipt::LinesEnded;
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::closeReceipt() {
    if (receipt_ == Receipt::None) {
        return kNoReceiptOpen;
    }
    if (receipt_ == Receipt::Open) {
        return kReceiptLinesOpen;
    }

    const std::int64_t total = receiptSum_;
    // The head and the lines took their paper as they came; the sum and the
    // end take theirs now.
    std::ostringstream end;
    end << rule('-') << "SUMA PLN " << decimal(total, 2) << "\n";
    if (total != declaredTotal_) {
        end << "(suma zapowiedziana na początku: " << decimal(declaredTotal_, 2) << ")\n";
    }
    end << banner("KONIEC PARAGONU");
    if (!takePaper(linesOf(end.str()))) {
        return kPaperOut;
    }
    printout_ << banner("PARAGON FISKALNY");
    for (const SaleLine &line : lines_) {
        const std::int64_t value = line.value;
        printout_ << padRight(line.name, 28) << (line.correction ? " KOREKTA" : "") << "\n"
                  << "    " << (line.correction ? "-" : "") << decimal(line.quantity, 4) << " "
                  << line.unit << " x " << decimal(line.price, 2) << " = " << decimal(value, 2)
                  << "\n";
    }
    printout_ << end.str();
    finishPrintout(false);

    ++receiptsToday_;
    salesToday_ += total; // the sale lines kept it within kMaxDaySales
    for (const SaleLine &line : lines_) {
        salesByRate_[line.rate] += line.value;
    }
    receipt_ = Receipt::None;
    lines_.clear();
    receiptSum_ = 0;
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::storeNames(std::span<const std::uint8_t> params) {
    // Collected apart from names_, so a bad lead byte in a later record leaves the old database
    // whole instead of half replaced.
    std::vector<std::string> names;
    for (std::size_t r = 0; r < names_block::kRecordCount; ++r) {
        const std::size_t at = r * names_block::kRecordSize;
        if (params[at + names_block::kLead] != names_block::kLeadByte) {
            return kBadParameter;
        }
        // Blank records are kept as empty names, so a name's position still matches its record
        // number.
        names.push_back(textField(params, at + names_block::kText, names_block::kTextSize));
    }
    names_ = std::move(names);
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::controlPrintout() {
    // Number, name and the name's rate in columns; "-" where a name has none.
    constexpr std::size_t kNumberColumns = 4; // " 1. "
    constexpr std::size_t kNameColumns = names_block::kTextSize;
    constexpr std::size_t kRateColumns = kPrintoutColumns - kNumberColumns - kNameColumns;
    printout_ << banner("WYDRUK KONTROLNY Z BAZY NAZW I STAWEK");
    if (names_.empty()) {
        printout_ << "(baza nazw pusta)\n";
    } else {
        printout_ << padRight("Nr  Nazwa", kNumberColumns + kNameColumns)
                  << padLeft("Stawka", kRateColumns) << "\n";
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const NameEntry entry = splitRate(names_[i]);
        printout_ << padLeft(std::to_string(i + 1) + ". ", kNumberColumns)
                  << padRight(entry.name, kNameColumns)
                  << padLeft(entry.rate.empty() ? "-" : entry.rate, kRateColumns) << "\n";
    }
    printout_ << "Stawki VAT: " << vatRatesText() << "\n" << rule('=');
    if (!finishPrintout()) {
        return kPaperOut;
    }
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::dailyReport() {
    if (receipt_ != Receipt::None) {
        return kReceiptOpen;
    }
    const int number = reportNumber_ + 1;
    printout_ << banner("RAPORT FISKALNY DOBOWY nr " + std::to_string(number))
              << "Liczba paragonów: " << receiptsToday_ << "\n"
              << "Sprzedaż PLN " << decimal(salesToday_, 2) << "\n";
    // The day's sales by their rates, once the printer has rates to name.
    if (vatRatesSet_) {
        for (std::size_t i = 0; i < salesByRate_.size(); ++i) {
            printout_ << padRight(std::string("  ") + rateLetter(i) + " " + rateText(i),
                                  kPrintoutColumns / 2)
                      << padLeft("PLN " + decimal(salesByRate_[i], 2), kPrintoutColumns / 2)
                      << "\n";
        }
    }
    printout_ << "Stawki VAT: " << vatRatesText() << "\n" << rule('=');
    if (!finishPrintout()) {
        return kPaperOut;
    }
    reportNumber_ = number;
    receiptsToday_ = 0;
    salesToday_ = 0;
    salesByRate_.fill(0);
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::showDisplay(std::span<const std::uint8_t> params) {
    // The visible text runs up to the first control byte (LF, then ESC 'S').
    const auto end =
        std::find_if(params.begin(), params.end(), [](std::uint8_t b) { return b < 0x20; });
    const std::string text = cp1250::toUtf8(std::string(params.begin(), end));
    paper_ << "[wyświetlacz] " << text << "\n" << std::flush;
    if (displayWatch_) {
        displayWatch_(text);
    }
    return wire::kNoPrinterError;
}

std::uint8_t PrinterModel::writeVatRates(std::span<const std::uint8_t> params) {
    const auto rates = vatRates_;
    const bool set = vatRatesSet_;
    std::copy_n(params.begin(), vatRates_.size(), vatRates_.begin());
    vatRatesSet_ = true;
    printout_ << "ZAPISANO STAWKI VAT: " << vatRatesText() << "\n";
    if (!finishPrintout()) {
        vatRates_ = rates;
        vatRatesSet_ = set;
        return kPaperOut;
    }
    return wire::kNoPrinterError;
}

// Rate 0xFF marks a group exempt from tax.
std::string PrinterModel::vatRatesText() const {
    if (!vatRatesSet_) {
        return "nie zapisane";
    }
    std::string text;
    for (std::size_t i = 0; i < vatRates_.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += rateLetter(i);
        text += ' ';
        text += rateText(i);
    }
    return text;
}

std::string PrinterModel::rateText(std::size_t rate) const {
    return vatRates_[rate] == 0xFF ? std::string("zw.") : std::to_string(vatRates_[rate]) + "%";
}

} // namespace emulator
