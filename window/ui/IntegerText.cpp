#include "ui/IntegerText.h"

#include "text/hex_text.h"
#include "text/whole_number.h"

#include <string>

namespace {

// A character outside Latin-1 comes back as 0, which is no digit.
int hexDigitValue(QChar c) {
    return hex_text::digitValue(c.toLatin1());
}

// "$" and hexadecimal digits whose value fits in 32 bits, as two's
// complement; the shared reader reads decimal digits only.
std::optional<std::int32_t> hexInteger(const QString &text, qsizetype i) {
    const qsizetype n = text.size();
    if (i == n) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

std::optional<std::int32_t> integerFromText(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') {
        ++i;
    }
    if (i < n && text[i] == u'$') {
        return hexInteger(text, i + 1);
    }
    // The shared reader takes "-" but not "+": a "+" goes, and a digit must
    // follow it, so that "+-5" stays refused.
    if (i < n && text[i] == u'+') {
        ++i;
        if (i == n || text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    // A character outside Latin-1 becomes "?"; the reader takes ASCII digits
    // only, so no other character passes for one.
    const std::string rest = text.sliced(i).toLatin1().toStdString();
    return whole_number::parse<std::int32_t>(rest);
}
