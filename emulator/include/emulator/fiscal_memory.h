// The printer's fiscal memory, what survives a power cycle: the day's
// receipts and sales since the last daily report, that report's number, the
// VAT rates and the names database; and its text form for --state.
#pragma once

#include "printer/commands.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

struct FiscalMemory {
    std::uint64_t receiptsToday = 0;
    std::int64_t salesToday = 0; // grosze
    // Of salesToday, by the VAT rate of their lines (A first), in grosze.
    std::array<std::int64_t, printer::vat_block::kRateCount> salesByRate{};
    int reportNumber = 0; // of the last daily report printed
    bool vatRatesSet = false;
    std::array<std::uint8_t, printer::vat_block::kRateCount> vatRates{};
    std::vector<std::string> names; // UTF-8, trailing blanks removed

    bool operator==(const FiscalMemory &) const = default;
};

// The largest state text the emulator writes or reads: the names are its
// bulk (five of 28 characters, at most 3 UTF-8 bytes each, in hex).
inline constexpr std::size_t kMaxFiscalMemoryBytes = 4096;
// Whatever the counters reach, the text reads back.
inline constexpr int kMaxReportNumber = std::numeric_limits<int>::max();
inline constexpr std::uint64_t kMaxReceiptsToday = std::numeric_limits<std::uint64_t>::max();

// The text, versioned and closed by an "end" line, so that a file cut short
// is told from a whole one.
std::string formatFiscalMemory(const FiscalMemory &memory);

// The memory the text holds, or nothing with the reason ("line N: ...", or
// what is wrong with the text as a whole).
std::optional<FiscalMemory> parseFiscalMemory(std::string_view text, std::string &reason);

} // namespace emulator
