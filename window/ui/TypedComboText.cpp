/*
 * Looks up each user edit among the combo's entries and selects the result, with -1 clearing the
 * selection.
 */
#include "ui/TypedComboText.h"

#include <QComboBox>
#include <QLineEdit>

// The combo must already be editable, or lineEdit() is null.
void followTypedText(QComboBox *combo) {
    // textEdited ignores setText(), so restoring the text below does not re-enter this handler.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [combo](const QString &text) {
                         const int match = combo->findText(text, Qt::MatchExactly);
                         if (match == combo->currentIndex()) {
                             return;
                         }
                         // Changing the selection rewrites the text; put the typed text back.
                         QLineEdit *edit = combo->lineEdit();
                         // Read before the text is rewritten, since setText() moves the cursor to
                         // the end.
                         const int cursor = edit->cursorPosition();
                         combo->setCurrentIndex(match);
                         if (edit->text() != text) {
                             edit->setText(text);
                             edit->setCursorPosition(cursor);
                         }
                     });
}
