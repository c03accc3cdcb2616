/*
 * Prints a fixed receipt of two equal sale lines through the library, one sequence per step.
 * printBlockModeReceipt sends the begin, the sale lines and the two ending steps in that order
 * from one parameter block, and gives up at once when the begin or a sale line does not give 0.
 * saleLineRecord lays out the bytes that both sale lines send.
 */
#include "block_mode_receipt.h"

#include "kestrane.h"
#include "printer/commands.h"

#include <algorithm>
#include <string_view>

namespace burnin {

namespace {

namespace sale = printer::sale_record;

constexpr std::string_view kItemName = "KASZKA MANNA 1kg"; // blank-filled to the field
constexpr std::string_view kItemUnit = "szt.";
constexpr std::uint32_t kItemQuantity = 10000;          // 1 unit, in ten-thousandths
constexpr std::uint32_t kItemPrice = 10000;             // 100,00 in grosze
// Sent in the begin block, ahead of the lines, so a change of kItemPrice or of the number of lines
// has to change it too.
constexpr std::uint32_t kBlockModeReceiptTotal = 20000; // two lines of 100,00

// A 32-bit number, least significant byte first.
void putNumber(std::uint8_t *at, std::uint32_t value) {
    // 20000 is 0x4E20 and goes out as the hex bytes 20 4E 00 00, whatever the byte order of the
    // host.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

int issue(const printer::SequenceFormat &format, unsigned char *answer,
          const unsigned char *params) {
    return RSSequence(format.number, format.mode, format.paramLength, answer, params) & 0xFF;
}

} // namespace

std::array<std::uint8_t, 49> saleLineRecord() {
    static_assert(sale::kSize == 49);
    std::array<std::uint8_t, 49> record{};
    record[sale::kMarker] = sale::kSaleMarker;
    // The blanks go in first: the name is copied over their start, and what it does not cover
    // stays blank.
    std::fill_n(record.begin() + sale::kName, sale::kNameSize, std::uint8_t{' '});
    std::copy(kItemName.begin(), kItemName.end(), record.begin() + sale::kName);
    record[sale::kTaxGroup] = sale::kTaxGroupByte;
    record[sale::kFlags] = sale::kFlagsByte;
    putNumber(record.data() + sale::kReserved, 0);
    std::copy(kItemUnit.begin(), kItemUnit.end(), record.begin() + sale::kUnit);
    putNumber(record.data() + sale::kQuantity, kItemQuantity);
    record[sale::kPriceEscape] = sale::kPriceEscapeByte;
    record[sale::kPriceMarker] = sale::kPriceMarkerByte;
    putNumber(record.data() + sale::kPrice, kItemPrice);
    return record;
}

bool printBlockModeReceipt() {
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> params{};
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
    putNumber(params.data() + printer::begin_block::kTotal, kBlockModeReceiptTotal);
    if (issue(printer::kBeginReceipt, answer.data(), params.data()) != 0) {
        return false;
    }
    const auto record = saleLineRecord();
    for (int line = 0; line < 2; ++line) {
        std::copy(record.begin(), record.end(), params.begin());
        if (issue(printer::kSaleLine, answer.data(), params.data()) != 0) {
            return false;
        }
    }
    issue(printer::kEndReceiptLines, answer.data(), params.data());
    answer.fill(0);
    issue(printer::kCloseReceipt, answer.data(), params.data());
    return true;
}

} // namespace burnin
