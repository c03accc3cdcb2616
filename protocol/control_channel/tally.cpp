/*
 * Writes the tally as one line and reads it back, both driven by kTallyCounts, so a count added to
 * that table is written and read without a change here. The refusals travel twice, as a total and
 * by printer error, and the reader checks one against the other.
 */
#include "control_channel/tally.h"

#include "control_channel/fields.h"
#include "text/whole_number.h"

namespace control {

std::uint64_t Tally::refusedTotal() const {
    std::uint64_t total = 0;
    for (const auto &[error, count] : refused) {
        total += count;
    }
    return total;
}

std::string formatTally(const Tally &tally) {
    // Starting from the prefix makes addField put a blank before the first count too.
    std::string line(kTallyPrefix);
    auto add = [&line](std::string_view name, std::uint64_t value) {
        addField(line, name, std::to_string(value));
    };
    for (const TallyCount &count : kTallyCounts) {
        add(count.name, count.of(tally));
    }
    for (const auto &[error, count] : tally.refused) {
        add(std::string(kRefusedByError) + std::to_string(error), count);
    }
    return line;
}

namespace {

// Takes name=value into tally; false when it is not one of the line's counts.
bool takeCount(std::string_view name, std::uint64_t value, Tally &tally,
               std::uint64_t &refusedTotal) {
    // The entry for "refused" has no member to fill, so its value goes to refusedTotal for
    // parseTally to compare.
    for (const TallyCount &count : kTallyCounts) {
        if (name == count.name) {
            (count.count ? tally.*count.count : refusedTotal) = value;
            return true;
        }
    }
    if (!name.starts_with(kRefusedByError)) {
        return false;
    }
    const auto error = whole_number::parse<std::uint64_t>(name.substr(kRefusedByError.size()));
    if (!error || *error > 255) {
        return false;
    }
    tally.refused[static_cast<int>(*error)] = value;
    return true;
}

} // namespace

// A name that is absent leaves its count at 0, and a repeated one keeps the last value.
std::optional<Tally> parseTally(std::string_view line) {
    if (!line.starts_with(kTallyPrefix)) {
        return std::nullopt;
    }
    line.remove_prefix(kTallyPrefix.size());
    const Fields read = readFields(line);
    if (!read.whole) {
        return std::nullopt;
    }
    Tally tally;
    std::uint64_t refusedTotal = 0;
    for (const Field &field : read.fields) {
        const auto value = whole_number::parse<std::uint64_t>(field.value);
        if (!value || !takeCount(field.name, *value, tally, refusedTotal)) {
            return std::nullopt;
        }
    }
    // "refused=3 refused-5=1 refused-7=2" agrees, while "refused=3 refused-5=1" is refused as a
    // whole.
    if (tally.refusedTotal() != refusedTotal) {
        return std::nullopt;
    }
    return tally;
}

} // namespace control
