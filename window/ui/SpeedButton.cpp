/*
 * Puts the stored picture back after each Qt call that overwrites the icon with the action's.
 */
#include "ui/SpeedButton.h"

void SpeedButton::setCommand(QAction *command, const QIcon &picture) {
    picture_ = picture;
    setDefaultAction(command);
    setIcon(picture_);
}

void SpeedButton::actionEvent(QActionEvent *event) {
    QToolButton::actionEvent(event);
    setIcon(picture_);
}
