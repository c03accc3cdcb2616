/*
 * Both error reporters end in showErrorBox, which runs a nested event loop until the operator
 * closes the box.
 */
#include "ui/ErrorBox.h"

#include "ui/ApplicationTitle.h"

#include <QMessageBox>

#include <exception>

QString errorBoxText(const QString &message) {
    // An empty message becomes a lone full stop.
    return message.endsWith(u'.') ? message : message + u'.';
}

void showErrorBox(const QString &message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the operator's text as typed, never as markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showEscapedError() {
    try {
        // Rethrows the exception being handled to recover its type; with none active, this would
        // call std::terminate.
        throw;
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

void showConversionError(const QString &text) {
    showErrorBox(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
