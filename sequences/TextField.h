// Fixed-width text fields of the parameter blocks: Windows-1250, blank-filled,
// without terminator.
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace text_field {

// The text's Windows-1250 bytes, one per character.
QByteArray encodeWindows1250(QStringView text);

// The text in Windows-1250, blank-filled to Width bytes. The texts are fixed
// in the program and fit; one that did not would be cut at Width, never
// written past it.
template <std::size_t Width> std::array<std::uint8_t, Width> Windows1250(QStringView text) {
    const QByteArray bytes = encodeWindows1250(text);
    Q_ASSERT(static_cast<std::size_t>(bytes.size()) <= Width);
    std::array<std::uint8_t, Width> field;
    field.fill(' ');
    std::copy_n(bytes.cbegin(), std::min(static_cast<std::size_t>(bytes.size()), Width),
                field.begin());
    return field;
}

} // namespace text_field
