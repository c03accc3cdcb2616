/*
 * Builds the application's modal error box around a message; a failed number conversion is worded
 * here and takes the same path, which returns once the operator closes the box.
 */
#include "ui/ErrorBox.h"

#include "ui/ApplicationTitle.h"

#include <QMessageBox>

QString ErrorBoxText(const QString &message) {
    // An empty message becomes a lone full stop.
    return message.endsWith(u'.') ? message : message + u'.';
}

void ShowErrorBox(const QString &message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorBoxText(message),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the operator's text as typed, never as markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ShowConversionError(const QString &text) {
    ShowErrorBox(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
