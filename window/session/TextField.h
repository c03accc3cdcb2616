// Fixed-width text fields of the parameter blocks: Windows-1250, blank-filled,
// without terminator.
#pragma once

#include "session/TextCodePage.h"

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace text_field {

// The text in Windows-1250 at the front of a field of Width bytes, the rest
// blanks. The texts are fixed in the program and fit; one that did not would
// be cut at Width, never written past it.
template <std::size_t Width> std::array<std::uint8_t, Width> blankFilledField(QStringView text) {
    const QByteArray bytes = windows1250Bytes(text);
    Q_ASSERT(static_cast<std::size_t>(bytes.size()) <= Width);
    std::array<std::uint8_t, Width> field;
    field.fill(' ');
    std::copy_n(bytes.cbegin(), std::min(static_cast<std::size_t>(bytes.size()), Width),
                field.begin());
    return field;
}

} // namespace text_field
