// Bytes as hexadecimal text: two upper-case digits a byte, no separators, as
// the exchange trace and the emulator's request events write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hex_text {

// The digits of one byte: high half first.
inline constexpr std::size_t kDigitsPerByte = 2;

std::string toHex(std::span<const std::uint8_t> bytes);
// The same with separator between two bytes, for a reader: "21 16".
std::string toHex(std::span<const std::uint8_t> bytes, char separator);
// The byte's two digits at the end of text.
void appendByte(std::string &text, std::uint8_t byte);

// Nothing when hex is not pairs of hexadecimal digits (either case).
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view hex);
// 0..15, or -1 for a character that is not a hexadecimal digit.
int digitValue(char c);

} // namespace hex_text
