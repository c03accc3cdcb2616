/*
 * Puts a count before the noun form Polish grammar wants: 1 takes one, 22 takes few, 12 and 25
 * take many.
 */
#include "kestrane/src/polish_count.h"

namespace kestrane {

std::string countOf(std::int64_t count, const CountedNoun &noun) {
    // Negating as unsigned keeps the smallest int64 from overflowing.
    const std::uint64_t size =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    const std::uint64_t lastDigit = size % 10;
    const std::uint64_t lastTwo = size % 100;
    const char *form = noun.many;
    if (size == 1) {
        form = noun.one;
    } else if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        form = noun.few;
    }
    return std::to_string(count) + " " + form;
}

} // namespace kestrane
