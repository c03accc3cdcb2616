/*
 * Shows a message in a critical box that blocks until it is closed, adding a full stop where the
 * text lacks one.
 */
#include "app/ErrorBox.h"

#include "ui/IntegerText.h"

#include <QMessageBox>

QString ErrorBoxText(const QString &message) {
    return message.endsWith(u'.') ? message : message + u'.';
}

void ShowErrorBox(const QString &message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorBoxText(message),
                    QMessageBox::Ok);
    // Plain text keeps a character such as < in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
