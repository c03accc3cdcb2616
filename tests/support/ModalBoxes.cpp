/*
 * Looks for the active modal widget every 10 ms. The timer also fires inside a message box's own
 * event loop, so a box is recorded and closed while the code that opened it still waits.
 */
#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

ModalBoxes::ModalBoxes() {
    poller_.setInterval(10);
    connect(&poller_, &QTimer::timeout, this, &ModalBoxes::poll);
    poller_.start();
}

ModalBoxes::~ModalBoxes() = default;

namespace {

QMessageBox::StandardButton standardOf(const QMessageBox *box, QAbstractButton *button) {
    return button ? box->standardButton(button) : QMessageBox::NoButton;
}

} // namespace

void ModalBoxes::poll() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || handled_.contains(box)) {
        return;
    }
    // Marked before the callback runs, since an event loop in there could bring poll() back to the
    // same open box.
    handled_.append(box);
    seen_.append(SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                         standardOf(box, box->defaultButton()),
                         standardOf(box, box->escapeButton()), box->isModal(), box->textFormat()});
    if (whileOpen_) {
        whileOpen_(box);
    }
    if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->reject();
    }
}
