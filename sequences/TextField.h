// Fixed-width text fields of the parameter blocks: Windows-1250, blank-filled,
// without terminator.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace text_field {

// Empty when texts can go to the printer in code page codePage; otherwise
// the reason they cannot, for the operator.
QString CodePageProblem(const char *codePage);
// The same for the printer's code page and every fixed text the commands send.
QString PrinterCodePageProblem();

// Shows the problem of PrinterCodePageProblem in an information box and
// returns false when there is one, so that a command sends no blanks in
// place of names.
bool NamesCanBeSent();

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
