/*
 * Turns a Tally into one line of name=value pairs and reads such a line back. formatTally writes
 * the fixed counters first, then one pair per entry of the refused map; parseTally takes the pairs
 * in any order and gives up on a name it does not know, so the two lists of names have to change
 * together. The refused total is computed for writing and serves only as a check when reading.
 */
#include "emulator/tally.h"

#include <charconv>

namespace emulator {

std::uint64_t Tally::refusedTotal() const {
    std::uint64_t total = 0;
    for (const auto &[error, count] : refused) {
        total += count;
    }
    return total;
}

std::string formatTally(const Tally &tally) {
    std::string line(kTallyPrefix);
    auto add = [&line](std::string_view name, std::uint64_t value) {
        line += ' ';
        line += name;
        line += '=';
        line += std::to_string(value);
    };
    add("requests", tally.requests);
    add("clean", tally.clean);
    add("nak", tally.nak);
    add("silent", tally.silent);
    add("broken", tally.broken);
    add("broken-refusals", tally.brokenRefusals);
    add("refused", tally.refusedTotal());
    add("unwritten", tally.unwritten);
    add("cut-off", tally.cutOff);
    add("garbage", tally.garbage);
    add("garbage-bytes", tally.garbageBytes);
    // std::map iterates in key order, so equal tallies give equal text: {5: 1, 12: 2} gives
    // refused=3 above and refused-5=1 refused-12=2 here.
    for (const auto &[error, count] : tally.refused) {
        add("refused-" + std::to_string(error), count);
    }
    return line;
}

namespace {

// True only when the whole text is one decimal number that fits 64 bits. from_chars stops at the
// first non-digit, so 12x is refused by the end check, yet value is then already 12.
bool readNumber(std::string_view text, std::uint64_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::optional<Tally> parseTally(std::string_view line) {
    if (!line.starts_with(kTallyPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kTallyPrefix.size());
    Tally tally;
    std::uint64_t refusedTotal = 0;
    while (!line.empty()) {
        if (line.front() == ' ') {
            line.remove_prefix(1);
            continue;
        }
        // The last pair has no space behind it: find gives npos, which min cuts to the rest of the
        // line.
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view pair = line.substr(0, end);
        line.remove_prefix(end);
        const std::size_t eq = pair.find('=');
        std::uint64_t value = 0;
        if (eq == std::string_view::npos || !readNumber(pair.substr(eq + 1), value)) {
            return std::nullopt;
        }
        const std::string_view name = pair.substr(0, eq);
        constexpr std::string_view kRefusedBy = "refused-";
        if (name == "requests") {
            tally.requests = value;
        } else if (name == "clean") {
            tally.clean = value;
        } else if (name == "nak") {
            tally.nak = value;
        } else if (name == "silent") {
            tally.silent = value;
        } else if (name == "broken") {
            tally.broken = value;
        } else if (name == "broken-refusals") {
            tally.brokenRefusals = value;
        } else if (name == "refused") {
            refusedTotal = value;
        } else if (name == "unwritten") {
            tally.unwritten = value;
        } else if (name == "cut-off") {
            tally.cutOff = value;
        } else if (name == "garbage") {
            tally.garbage = value;
        } else if (name == "garbage-bytes") {
            tally.garbageBytes = value;
        } else if (name.starts_with(kRefusedBy)) {
            std::uint64_t error = 0;
            // The range is checked on the 64-bit number, before the cast to int could change it.
            if (!readNumber(name.substr(kRefusedBy.size()), error) || error > 255) {
                return std::nullopt;
            }
            tally.refused[static_cast<int>(error)] = value;
        } else {
            return std::nullopt;
        }
    }
    // refused=3 with only refused-5=1 and refused-12=1 sums to 2, so the line is rejected.
    if (tally.refusedTotal() != refusedTotal) {
        return std::nullopt;
    }
    return tally;
}

} // namespace emulator
