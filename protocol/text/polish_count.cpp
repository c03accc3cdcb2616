/*
 * Picks a noun's form from the size of its count and joins the two as text.
 */
#include "text/polish_count.h"

namespace polish {

const char *formFor(std::int64_t count, const CountedNoun &noun) {
    // Negating as unsigned keeps the lowest int64_t from overflowing.
    const std::uint64_t size =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    const std::uint64_t lastDigit = size % 10;
    const std::uint64_t lastTwo = size % 100;
    if (size == 1) {
        return noun.one;
    }
    // 22 passes, but 12 falls through to many.
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return noun.few;
    }
    return noun.many;
}

std::string countOf(std::int64_t count, const CountedNoun &noun) {
    return std::to_string(count) + " " + formFor(count, noun);
}

} // namespace polish
