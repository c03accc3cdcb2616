// What the test receipts and device commands send: every text and number they
// put into a parameter block, named once. Texts are written here as the
// operator reads them and go to the printer in Windows-1250.
#pragma once

#include "printer/commands.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>

namespace fixed_contents {

// The test receipts: one article, sold twice (block mode) or sold and
// corrected (correction receipt).
inline constexpr QStringView kItemName = u"KASZKA MANNA 1kg"; // blank-filled to the field
inline constexpr QStringView kItemUnit = u"szt.";
inline constexpr std::int32_t kItemQuantity = 10000;          // 1 unit, in ten-thousandths
inline constexpr std::int32_t kItemPrice = 10000;             // 100,00 in grosze
inline constexpr std::int32_t kBlockModeReceiptTotal = 20000; // two lines of 100,00
inline constexpr std::int32_t kCorrectionReceiptTotal = 0;    // a line and its correction

// The names database: five texts of exactly one name field each.
inline constexpr std::array<QStringView, printer::names_block::kRecordCount> kNames = {
    u"KASZKA MANNA 1kg           0", u"CZEKOLADKI MILKY WAY        ",
    u"CUKIER KRYSZTAŁ BARDZO BIAŁY", u"SÓL KUCHENNA Z WIELICZKI   0",
    u"BUDYŃ CZEKOLADOWY WINIARY  0",
};

// The VAT rates in percent, rate 255 marks a group exempt from tax.
inline constexpr std::array<std::uint8_t, printer::vat_block::kRateCount> kVatRates = {22, 7, 0,
                                                                                       255};

// Lights every segment and dot of the printer's display.
inline constexpr std::string_view kDisplayPattern = "8.8.8.8.8.8.8.8.8.";
static_assert(kDisplayPattern.size() == printer::display_block::kPatternSize);

} // namespace fixed_contents
