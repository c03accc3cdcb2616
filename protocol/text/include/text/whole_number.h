// A whole decimal number read from text, the one way the emulator's options,
// its control channel, its tally and the replay's trace read one.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace whole_number {

// The number the whole of text spells (a sign only where T has one), or
// nothing: empty text, anything else in it, or a value T cannot hold.
template <std::integral T> std::optional<T> parse(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace whole_number
