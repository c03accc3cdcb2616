// The printer's command set as the bench issues it and the emulator checks it:
// sequence numbers, modes, parameter lengths and the byte layouts of the
// parameter blocks. Shared by the bench and the printer emulator; no Qt here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace printer {

struct SequenceFormat {
    int number;
    int mode;
    int paramLength;
};

inline constexpr SequenceFormat kBeginReceipt{32, 1, 4};
inline constexpr SequenceFormat kSaleLine{6, 0, 49};
inline constexpr SequenceFormat kEndReceiptLines{7, 0, 0};
inline constexpr SequenceFormat kCloseReceipt{36, 1, 0};
inline constexpr SequenceFormat kNamesDatabase{63, 0, 145};
inline constexpr SequenceFormat kControlPrintout{81, 1, 0};
inline constexpr SequenceFormat kDailyReport{37, 1, 0};
inline constexpr SequenceFormat kDisplayText{82, 1, 21};
inline constexpr SequenceFormat kWriteVatRates{68, 1, 4};
inline constexpr SequenceFormat kReadVatRates{208, 10, 0};
inline constexpr SequenceFormat kStatusRequest{91, 2, 0};

inline constexpr SequenceFormat kAllSequences[] = {
    kBeginReceipt, kSaleLine,    kEndReceiptLines, kCloseReceipt, kNamesDatabase, kControlPrintout,
    kDailyReport,  kDisplayText, kWriteVatRates,   kReadVatRates, kStatusRequest,
};

// Begin block of sequence 32: the receipt total, 32-bit, least significant byte first.
namespace begin_block {
inline constexpr std::size_t kTotal = 0;
inline constexpr std::size_t kTotalSize = 4;
} // namespace begin_block

// Sale item record of sequence 6 (49 bytes).
namespace sale_record {
inline constexpr std::size_t kMarker = 0; // blank for a sale line, '-' for a correction line
inline constexpr std::uint8_t kSaleMarker = 0x20;
inline constexpr std::uint8_t kCorrectionMarker = 0x2D;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kNameSize = 28;
inline constexpr std::size_t kTaxGroup = 29; // '0'
inline constexpr std::uint8_t kTaxGroupByte = 0x30;
inline constexpr std::size_t kFlags = 30; // 0x01
inline constexpr std::uint8_t kFlagsByte = 0x01;
inline constexpr std::size_t kReserved = 31; // four zero bytes
inline constexpr std::size_t kReservedSize = 4;
inline constexpr std::size_t kUnit = 35; // "szt."
inline constexpr std::size_t kUnitSize = 4;
inline constexpr std::size_t kQuantity = 39;    // ten-thousandths of a unit, 32-bit LE
inline constexpr std::size_t kPriceEscape = 43; // ESC
inline constexpr std::uint8_t kPriceEscapeByte = 0x1B;
inline constexpr std::size_t kPriceMarker = 44; // '1'
inline constexpr std::uint8_t kPriceMarkerByte = 0x31;
inline constexpr std::size_t kPrice = 45; // grosze, 32-bit LE
inline constexpr std::size_t kNumberSize = 4;
inline constexpr std::size_t kSize = 49;
} // namespace sale_record

// Names database block of sequence 63: five records of a lead byte and 28 text bytes.
namespace names_block {
inline constexpr std::size_t kRecordCount = 5;
inline constexpr std::size_t kRecordSize = 29;
inline constexpr std::size_t kLead = 0;
inline constexpr std::uint8_t kLeadByte = 0x31;
inline constexpr std::size_t kText = 1;
inline constexpr std::size_t kTextSize = 28;
inline constexpr std::size_t kSize = kRecordCount * kRecordSize; // 145
} // namespace names_block

// VAT rate block of sequence 68: four rate bytes.
namespace vat_block {
inline constexpr std::size_t kRates = 0;
inline constexpr std::size_t kRateCount = 4;
inline constexpr std::size_t kSize = 4;
} // namespace vat_block

// Display text of sequence 82: a pattern, then LF, ESC, 'S'.
namespace display_block {
inline constexpr std::size_t kPattern = 0;
inline constexpr std::size_t kPatternSize = 18;
inline constexpr std::size_t kLineFeed = 18;
inline constexpr std::uint8_t kLineFeedByte = 0x0A;
inline constexpr std::size_t kEscape = 19;
inline constexpr std::uint8_t kEscapeByte = 0x1B;
inline constexpr std::size_t kShow = 20;
inline constexpr std::uint8_t kShowByte = 0x53; // 'S'
inline constexpr std::size_t kSize = 21;
} // namespace display_block

// Status answer of sequence 91: byte 0 is the printer's status byte, and the
// only byte of the answer.
namespace status_answer {
inline constexpr std::size_t kStatusByte = 0;
inline constexpr std::size_t kSize = 1;
} // namespace status_answer

// Answer of sequence 208: the four VAT rates, as sequence 68 writes them.
namespace vat_answer {
inline constexpr std::size_t kRates = 0;
inline constexpr std::size_t kSize = vat_block::kRateCount;
} // namespace vat_answer

// The sequences whose answer data have a fixed length. An answer of another
// length to one of them is not that sequence's answer.
struct AnswerFormat {
    int number;
    int mode;
    std::size_t dataLength;
};

inline constexpr AnswerFormat kFixedAnswers[] = {
    {kStatusRequest.number, kStatusRequest.mode, status_answer::kSize},
    {kReadVatRates.number, kReadVatRates.mode, vat_answer::kSize},
};

// The fixed answer length of this sequence in this mode, or nothing when the
// command set does not fix one.
constexpr const AnswerFormat *fixedAnswer(int number, int mode) {
    for (const AnswerFormat &format : kFixedAnswers) {
        if (format.number == number && format.mode == mode) {
            return &format;
        }
    }
    return nullptr;
}

static_assert(sale_record::kPrice + sale_record::kNumberSize == sale_record::kSize);
static_assert(names_block::kSize == static_cast<std::size_t>(kNamesDatabase.paramLength));
static_assert(sale_record::kSize == static_cast<std::size_t>(kSaleLine.paramLength));
static_assert(display_block::kSize == static_cast<std::size_t>(kDisplayText.paramLength));
static_assert(vat_block::kSize == static_cast<std::size_t>(kWriteVatRates.paramLength));
static_assert(begin_block::kTotal + begin_block::kTotalSize ==
              static_cast<std::size_t>(kBeginReceipt.paramLength));

} // namespace printer
