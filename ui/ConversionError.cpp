/*
 * Reports a rejected number text and blocks its caller until the box is closed; the nested event
 * loop handles timers and other events meanwhile.
 */
#include "ui/ConversionError.h"

#include "ui/ApplicationTitle.h"

#include <QMessageBox>

void ShowConversionError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QStringLiteral("'%1' is not a valid integer value.").arg(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the operator's text as typed, never as markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
