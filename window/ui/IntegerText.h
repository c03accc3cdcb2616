// The conversion of the operator's time-out and speed texts to a 32-bit
// integer; an empty result means the text is not a whole number.
//
// Accepted: any number of leading blanks (spaces only), then either an
// optional "+" or "-" with decimal digits in the 32-bit signed range, or "$"
// with hexadecimal digits whose value fits in 32 bits, read as two's
// complement ("$FFFFFFFF" is -1). Nothing may follow the digits.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

std::optional<std::int32_t> integerFromText(const QString &text);
