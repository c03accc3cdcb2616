// The conditions the printer on the desk can be put in while it runs, and
// what each does to its status byte. The emulator's model holds them; the
// control channel switches them and names them in its status answer.
#pragma once

#include "printer/status_byte.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace printer {

enum class Condition { PaperOut, PaperLow, CoverOpen, Offline };

struct ConditionInfo {
    Condition condition;
    std::string_view name; // its switch on the control channel, and its word in a status answer
    std::uint8_t bit;      // its bit in the status byte
    bool clearsBit;        // the bit is set while it does not hold (on line)

    // status with this condition's bit as holds makes it.
    constexpr std::uint8_t applyTo(std::uint8_t status, bool holds) const {
        if (holds == clearsBit) {
            return static_cast<std::uint8_t>(status & ~bit);
        }
        return static_cast<std::uint8_t>(status | bit);
    }
};

// In the order of Condition, the order a status answer lists them in.
inline constexpr ConditionInfo kConditions[] = {
    {Condition::PaperOut, "paper-out", status_bits::kPaperOut, false},
    {Condition::PaperLow, "paper-low", status_bits::kPaperLow, false},
    {Condition::CoverOpen, "cover-open", status_bits::kCoverOpen, false},
    {Condition::Offline, "offline", status_bits::kReady, true},
};
inline constexpr std::size_t kConditionCount = std::size(kConditions);

// The one place a Condition becomes a position in kConditions (and in a
// ConditionSet); the check below keeps the table in the enum's order.
constexpr std::size_t conditionIndex(Condition condition) {
    return static_cast<std::size_t>(condition);
}
static_assert(
    [] {
        for (std::size_t i = 0; i < kConditionCount; ++i) {
            if (conditionIndex(kConditions[i].condition) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kConditions lists every Condition once, in the enum's order");

constexpr const ConditionInfo &conditionInfo(Condition condition) {
    return kConditions[conditionIndex(condition)];
}

// Which conditions hold.
class ConditionSet {
  public:
    constexpr bool &operator[](Condition condition) { return holds_[conditionIndex(condition)]; }
    constexpr bool operator[](Condition condition) const {
        return holds_[conditionIndex(condition)];
    }
    bool operator==(const ConditionSet &) const = default;

  private:
    std::array<bool, kConditionCount> holds_{};
};

} // namespace printer
