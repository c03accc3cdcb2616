// A number and the noun it counts, as Polish puts them together: the noun's
// form follows the number ("1 bajt", "2 bajty", "5 bajtów", "12 bajtów",
// "22 bajty"). Every text of the library, the emulator's panel and the bench
// in which a count meets a noun goes through here (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace polish {

// The three forms of a counted noun: for one, for a few (2-4, 22-24, ...; not
// 12-14) and for many (0, 5-21, 25-31, ...).
struct CountedNoun {
    const char *one;
    const char *few;
    const char *many;
};

inline constexpr CountedNoun kBytes{"bajt", "bajty", "bajtów"};

// The form of the noun that goes with count.
const char *formFor(std::int64_t count, const CountedNoun &noun);

// "<count> <noun>", the noun in the form that count takes.
std::string countOf(std::int64_t count, const CountedNoun &noun);

} // namespace polish
