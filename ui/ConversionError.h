// The box shown when a time-out or speed text is not a whole number:
// "'<text>' is not a valid integer value." with the stop icon and one OK
// button, captioned with the application's title, modal.
#pragma once

class QString;

void ShowConversionError(const QString &text);
