#include "ui/InformationBox.h"

#include <QDialogButtonBox>
#include <QMessageBox>

void showInformation(const QString &text) {
    // No parent: the box centres itself on the screen, not over the window.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // The one button stands centred below the text, whatever the style's habit.
    box.findChild<QDialogButtonBox *>()->setCenterButtons(true);
    box.exec();
}
