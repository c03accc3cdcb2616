#include "ui/SpeedButton.h"

SpeedButton::SpeedButton(QWidget *parent, QAction *command, const QIcon &picture)
    : QToolButton(parent), picture_(picture) {
    setDefaultAction(command);
    setIcon(picture_);
}

void SpeedButton::actionEvent(QActionEvent *event) {
    QToolButton::actionEvent(event);
    setIcon(picture_);
}
