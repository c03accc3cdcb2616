// What the emulator's control channel says in its machine words, told in
// Polish for the engineer: the requests with their replies, the requests left
// out, and the refusals of the panel's own commands.
#pragma once

#include <QMap>
#include <QString>

namespace panel_texts {

// "a=1 b=2" as a map: the emulator's fields by name, read by the protocol's
// control::readFields (a word that is no field left out).
QMap<QString, QString> pairs(const QString &text);

// "seq=91 mode=2 len=0 reply=clean data=21" as a sentence: the sequence named,
// the reply in words, the answer data in hex bytes.
QString requestText(const QString &event);

// "(N żądań pominięto)": request events the emulator left out for this panel.
QString skippedText(qint64 count);

// "error: printer error 4 (…)" to the command "cancel-receipt" as what the
// engineer asked for and why the printer would not; the panel's own refusal
// of a connection (no command, no "error:") as it is.
QString refusalText(const QString &command, const QString &reply);

} // namespace panel_texts
