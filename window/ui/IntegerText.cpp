#include "ui/IntegerText.h"

#include "text/hex_text.h"

namespace {

// A character outside Latin-1 comes back as 0, which is no digit.
int hexDigitValue(QChar c) {
    return hex_text::digitValue(c.toLatin1());
}

} // namespace

std::optional<std::int32_t> integerFromText(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') {
        ++i;
    }
    if (i == n) {
        return std::nullopt;
    }

    if (text[i] == u'$') {
        ++i;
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

    const bool negative = text[i] == u'-';
    if (negative || text[i] == u'+') {
        ++i;
    }
    if (i == n) {
        return std::nullopt;
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (u - u'0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}
