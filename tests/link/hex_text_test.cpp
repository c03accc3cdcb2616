// Bytes as hexadecimal text, as the trace, the request events and the panel write and read them.
#include "text/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexText, WritesTwoUpperCaseDigitsAByte) {
    struct Case {
        Bytes bytes;
        const char *packed;
        const char *spaced;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{0x00}, "00", "00"},
        {{0x21}, "21", "21"},
        {{0x21, 0x16}, "2116", "21 16"},
        {{0x16, 0x07, 0x00, 0xFF}, "160700FF", "16 07 00 FF"},
        {{0xAB, 0xCD, 0xEF, 0x09}, "ABCDEF09", "AB CD EF 09"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex_text::toHex(c.bytes), c.packed);
        EXPECT_EQ(hex_text::toHex(c.bytes, ' '), c.spaced);
        // The empty row expects an empty vector here, not std::nullopt: no digits is valid text
        // for no bytes. Only the packed form is read back, as fromHex refuses separators.
        EXPECT_EQ(hex_text::fromHex(c.packed), c.bytes) << c.packed;
    }
}

TEST(HexText, ReadsEitherCaseAndRefusesWhatIsNotPairsOfDigits) {
    EXPECT_EQ(hex_text::fromHex("abcdef"), (Bytes{0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(hex_text::fromHex("aBcD"), (Bytes{0xAB, 0xCD}));
    // "1", "211", " 21" and "21 16" have an odd length; the others are even, so only checking each
    // character refuses them. "2\x80" ends in a char that is negative where char is signed.
    for (const char *bad : {"1", "211", "2G", "G2", " 21", "21 16", "0x21", "-1", "2\x80"}) {
        EXPECT_EQ(hex_text::fromHex(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(HexText, EveryByteComesBackAsItWent) {
    Bytes all;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        all.push_back(static_cast<std::uint8_t>(byte));
    }
    const std::string packed = hex_text::toHex(all);
    EXPECT_EQ(packed.size(), 2 * all.size());
    EXPECT_EQ(hex_text::fromHex(packed), all);
    // Separators stand only between bytes: 256 bytes give 512 digits and 255 spaces, 767 in all.
    EXPECT_EQ(hex_text::toHex(all, ' ').size(), 3 * all.size() - 1);
}

} // namespace
