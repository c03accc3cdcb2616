/*
 * Turns a FiscalMemory into text of one "key value" line per item and reads such text back,
 * refusing whatever departs from that form. Reading is strictly sequential: one Reader walks the
 * text, and the helpers pull their lines from it in the order formatFiscalMemory writes them, so a
 * line added or moved on one side must change on the other as well. The helpers share the Reader's
 * reason, where the first failure stays, and parseFiscalMemory hands it to the caller. A memory is
 * returned only once the closing line has been checked.
 */
#include "emulator/fiscal_memory.h"

#include "emulator/printer_model.h"
#include "text/whole_number.h"

#include <cstdio>

namespace emulator {
namespace {

// The format written, and the one before it, still read: it kept no sales by
// rate, so its day's sales are taken as the first rate's, the rate of every
// line the bench sells.
constexpr std::string_view kFormatLine = "printer-emulator-state 2";
constexpr std::string_view kFormatLineBefore = "printer-emulator-state 1";
constexpr char kHexDigits[] = "0123456789abcdef";

// Names go through hex so that the text stays plain ASCII and a blank or odd byte in a name cannot
// upset the line structure.
std::string hexOf(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        // Plain char may be signed: without the cast a byte such as 0xC5 could be negative, and
        // its shifted value would index outside kHexDigits.
        const auto b = static_cast<unsigned char>(c);
        hex += kHexDigits[b >> 4];
        hex += kHexDigits[b & 0x0F];
    }
    return hex;
}

// Takes lower-case digits only, the ones hexOf writes; -1 marks everything else.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example "4a" gives 4 << 4 | 10 = 0x4A; the shift binds tighter than the or.
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

// A name as the printer keeps it: UTF-8 of at most 28 characters, no line
// end or other control byte, no trailing blank.
bool soundName(std::string_view name) {
    std::size_t characters = 0;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            return false;
        }
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the two bytes C5
        // BC count as one character.
        characters += (b & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters <= printer::names_block::kTextSize && (name.empty() || name.back() != ' ');
}

// Reads the lines in their one order; each must be there and sound.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The next line's value after "key ", or nothing with the reason set.
    std::optional<std::string_view> field(std::string_view key) {
        const std::optional<std::string_view> line = next();
        if (!line) {
            return std::nullopt;
        }
        // The length test comes first because it keeps the index key.size() within the line. The
        // blank must follow the key directly, so "sales-by-rate 5" is not taken for the key
        // "sales". The value may be empty, as it is for an empty name.
        if (line->size() <= key.size() || line->substr(0, key.size()) != key ||
            (*line)[key.size()] != ' ') {
            return fail("expected \"" + std::string(key) + " …\"");
        }
        return line->substr(key.size() + 1);
    }

    std::optional<std::string_view> next() {
        // Counted before the end is checked, so a text that stops early is reported at the number
        // of the line that should have come next.
        ++lineNumber_;
        if (at_ >= text_.size()) {
            fail("the file ends early (cut short?)");
            return std::nullopt;
        }
        const std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) {
            fail("the last line has no line end (cut short?)");
            return std::nullopt;
        }
        const std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        return line;
    }

    // Keeps only the first reason, since later failures merely follow from it. The nullopt it
    // returns lets a caller fail and return in one statement, whatever its optional holds.
    std::nullopt_t fail(const std::string &why) {
        if (reason_.empty()) {
            reason_ = "line " + std::to_string(lineNumber_) + ": " + why;
        }
        return std::nullopt;
    }

    bool atEnd() const { return at_ == text_.size(); }
    const std::string &reason() const { return reason_; }

  private:
    // A view, as are the lines handed out: the text must outlive the Reader and every value taken
    // from it.
    std::string_view text_;
    std::size_t at_ = 0;
    int lineNumber_ = 0;
    std::string reason_;
};

// Reads one "key value" line as a whole number from lowest to highest, both included. A missing or
// misnamed line has already set its reason in field().
template <typename T>
std::optional<T> number(Reader &reader, std::string_view key, T lowest, T highest) {
    const std::optional<std::string_view> value = reader.field(key);
    if (!value) {
        return std::nullopt;
    }
    const std::optional<T> n = whole_number::parse<T>(*value);
    if (!n || *n < lowest || *n > highest) {
        return reader.fail(std::string(key) + " is not a whole number " + std::to_string(lowest) +
                           " to " + std::to_string(highest));
    }
    return n;
}

// "sales-by-rate A B C D": the day's sales by rate, which add up to its sales;
// a state of the format before has them all at the first rate.
bool readSalesByRate(Reader &reader, FiscalMemory &memory, std::int64_t sales, bool byRate) {
    if (!byRate) {
        memory.salesByRate[0] = sales;
        return true;
    }
    const std::optional<std::string_view> value = reader.field("sales-by-rate");
    if (!value) {
        return false;
    }
    const auto bad = [&reader] {
        reader.fail("sales-by-rate is not four whole numbers within the day's sales bound");
        return false;
    };
    std::string_view rest = *value;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < memory.salesByRate.size(); ++i) {
        const std::size_t blank = rest.find(' ');
        const bool last = i + 1 == memory.salesByRate.size();
        // The last word must have no blank after it and each earlier one must have one, so this
        // single test refuses both too few and too many words.
        if (last != (blank == std::string_view::npos)) {
            return bad();
        }
        const std::string_view word = rest.substr(0, blank);
        // The sign is taken off by hand and the bound applied to the magnitude, as corrections can
        // leave a rate below zero: "100 -20 0 0" adds up to sales of 80.
        const bool negative = word.starts_with('-');
        const auto magnitude = whole_number::parse<std::int64_t>(word.substr(negative ? 1 : 0));
        if (!magnitude || *magnitude > PrinterModel::kMaxDaySales) {
            return bad();
        }
        memory.salesByRate[i] = negative ? -*magnitude : *magnitude;
        // Four values of at most 9,999,999,999,999 each stay far below the 64-bit limit, so the
        // sum cannot overflow.
        sum += memory.salesByRate[i];
        rest.remove_prefix(last ? rest.size() : blank + 1);
    }
    if (sum != sales) {
        reader.fail("sales-by-rate does not add up to sales");
        return false;
    }
    return true;
}

bool readRates(Reader &reader, FiscalMemory &memory) {
    const std::optional<std::string_view> value = reader.field("vat-rates");
    if (!value) {
        return false;
    }
    if (*value == "none") {
        return true;
    }
    // Four bytes in hex, blank-separated: "16 07 00 ff".
    const std::size_t count = memory.vatRates.size();
    // Two digits per byte and a blank between bytes: four rates take 4 * 3 - 1 = 11 characters.
    // With the length fixed here, the indexing below stays inside the value.
    if (value->size() != count * 3 - 1) {
        reader.fail("vat-rates is neither \"none\" nor four bytes in hex");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::string> byte = bytesOfHex(value->substr(i * 3, 2));
        if (!byte || (i + 1 < count && (*value)[i * 3 + 2] != ' ')) {
            reader.fail("vat-rates is neither \"none\" nor four bytes in hex");
            return false;
        }
        memory.vatRates[i] = static_cast<std::uint8_t>((*byte)[0]);
    }
    // Set only after all the bytes are read; for "none" it stays false.
    memory.vatRatesSet = true;
    return true;
}

} // namespace

// Does not check what it is given: a memory whose sales by rate do not add up to its sales, or
// with a name soundName refuses, yields text that parseFiscalMemory turns down.
std::string formatFiscalMemory(const FiscalMemory &memory) {
    std::string text(kFormatLine);
    text += "\nreport-number " + std::to_string(memory.reportNumber) + "\nreceipts " +
            std::to_string(memory.receiptsToday) + "\nsales " + std::to_string(memory.salesToday) +
            "\nsales-by-rate";
    for (const std::int64_t sales : memory.salesByRate) {
        text += " " + std::to_string(sales);
    }
    text += "\nvat-rates ";
    if (memory.vatRatesSet) {
        for (std::size_t i = 0; i < memory.vatRates.size(); ++i) {
            const char byte = static_cast<char>(memory.vatRates[i]);
            text += (i > 0 ? " " : "") + hexOf({&byte, 1});
        }
    } else {
        // Whatever vatRates holds while the rates are not set is not kept; it reads back as zeros.
        text += "none";
    }
    // The count goes first so that the reader knows how many name lines to expect before "end".
    text += "\nnames " + std::to_string(memory.names.size()) + "\n";
    for (const std::string &name : memory.names) {
        text += "name " + hexOf(name) + "\n";
    }
    // The line end after "end" is needed: Reader::next refuses a last line without one.
    return text + "end\n";
}

std::optional<FiscalMemory> parseFiscalMemory(std::string_view text, std::string &reason) {
    // Checked before any parsing, so the work and memory spent on a text are bounded.
    if (text.size() > kMaxFiscalMemoryBytes) {
        reason = "longer than " + std::to_string(kMaxFiscalMemoryBytes) +
                 " bytes, more than the emulator writes";
        return std::nullopt;
    }
    Reader reader(text);
    FiscalMemory memory;
    const std::optional<std::string_view> first = reader.next();
    if (!first || (*first != kFormatLine && *first != kFormatLineBefore)) {
        reason = "not a state of format \"" + std::string(kFormatLine) + "\" nor \"" +
                 std::string(kFormatLineBefore) + "\" (its first line differs)";
        return std::nullopt;
    }
    const bool byRate = *first == kFormatLine;
    const auto report = number<int>(reader, "report-number", 0, kMaxReportNumber);
    // Each number is read only if the one before it was, so a failure stops the reading at its
    // line and sales being set means that all three are.
    const auto receipts =
        report ? number<std::uint64_t>(reader, "receipts", 0, kMaxReceiptsToday) : std::nullopt;
    const auto sales = receipts
                           ? number<std::int64_t>(reader, "sales", 0, PrinterModel::kMaxDaySales)
                           : std::nullopt;
    if (sales && *receipts == 0 && *sales != 0) {
        reader.fail("sales without a receipt");
    } else if (sales && readSalesByRate(reader, memory, *sales, byRate) &&
               readRates(reader, memory)) {
        memory.reportNumber = *report;
        memory.receiptsToday = *receipts;
        memory.salesToday = *sales;
        const auto count =
            number<std::size_t>(reader, "names", 0, printer::names_block::kRecordCount);
        for (std::size_t i = 0; count && i < *count; ++i) {
            const std::optional<std::string_view> hex = reader.field("name");
            if (!hex) {
                break;
            }
            const std::optional<std::string> name = bytesOfHex(*hex);
            if (!name || !soundName(*name)) {
                reader.fail("not a name of the names database");
                break;
            }
            memory.names.push_back(*name);
        }
        // After a break in the loop fewer names than counted are held, so the closing line is not
        // looked for and the loop's reason stands.
        if (count && memory.names.size() == *count) {
            const std::optional<std::string_view> last = reader.next();
            if (last && *last != "end") {
                reader.fail("expected \"end\"");
            } else if (last && !reader.atEnd()) {
                // Even a blank line after "end" is refused.
                reader.fail("more after \"end\"");
            } else if (last) {
                return memory;
            }
        }
    }
    // Every path that did not return the memory has set a reason in the reader; on success the
    // caller's reason is left untouched.
    reason = reader.reason();
    return std::nullopt;
}

} // namespace emulator
