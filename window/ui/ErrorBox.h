// The default error box: the stop icon, one OK button, the application's
// title as caption and the message ending in a full stop. It reports a text
// that is not a whole number and an error that escapes a command.
#pragma once

#include <QString>

// The message as the box shows it: a full stop added unless it ends in one.
QString errorBoxText(const QString &message);

void showErrorBox(const QString &message);

// Shows the error of the exception being handled: its what() text, or
// "Unknown error" for anything that is not a std::exception. Call it only
// inside a catch block.
void showEscapedError();

// "'<text>' is not a valid integer value." for a time-out or speed text.
void showConversionError(const QString &text);
