/*
 * Converts bytes to hexadecimal text and back: both toHex() forms build on appendByte(), and
 * fromHex() reads digit pairs through digitValue().
 */
#include "text/hex_text.h"

namespace hex_text {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

void appendByte(std::string &text, std::uint8_t byte) {
    // For 0x2B the high half gives '2' and the low half, 11, gives 'B'.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    std::string hex;
    hex.reserve(bytes.size() * kDigitsPerByte);
    for (const std::uint8_t byte : bytes) {
        appendByte(hex, byte);
    }
    return hex;
}

std::string toHex(std::span<const std::uint8_t> bytes, char separator) {
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        // The text is empty only before the first byte, so no separator leads or trails.
        if (!hex.empty()) {
            hex += separator;
        }
        appendByte(hex, byte);
    }
    return hex;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::vector<std::uint8_t>> fromHex(std::string_view hex) {
    // An odd digit count is refused, while empty text passes and yields an empty vector.
    if (hex.size() % kDigitsPerByte != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(hex.size() / kDigitsPerByte);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digitValue(hex[kDigitsPerByte * i]);
        const int low = digitValue(hex[kDigitsPerByte * i + 1]);
        // Tested before combining, since -1 would corrupt the byte; "2B" gives 2 * 16 + 11 = 43.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

} // namespace hex_text
