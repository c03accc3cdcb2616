// The platform's conversion of a text to a 32-bit integer, and the box it
// shows when a text does not convert.
//
// Accepted: any number of leading blanks (spaces only), then either an
// optional "+" or "-" with decimal digits in the 32-bit signed range, or "$"
// with hexadecimal digits whose value fits in 32 bits, read as two's
// complement ("$FFFFFFFF" is -1). Nothing may follow the digits.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

std::optional<std::int32_t> StrToInt(const QString &text);

// "'<text>' is not a valid integer value." in a modal box with the stop icon
// and one OK button, captioned with the application's title.
void ShowConversionError(const QString &text);

// The application's title: the program file's name without its folder and
// without everything from its first full stop on, capitalised ("Parag").
QString applicationTitleFor(const QString &programPath);
QString ApplicationTitle();
