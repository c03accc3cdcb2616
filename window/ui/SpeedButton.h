// A flat toolbar button that runs its command's action and shows the action's
// tooltip, but keeps a picture of its own: the action also serves a menu
// item, and an icon on the action would widen the drop-down by an icon's
// column even where the menu does not draw it.
#pragma once

#include <QIcon>
#include <QToolButton>

class SpeedButton : public QToolButton {
  public:
    explicit SpeedButton(QWidget *parent = nullptr) : QToolButton(parent) {}

    // The command the button runs and the picture it shows.
    void setCommand(QAction *command, const QIcon &picture);

  protected:
    // The button takes the action's state anew at every change of the action,
    // its icon included: the picture is put back each time.
    void actionEvent(QActionEvent *event) override;

  private:
    QIcon picture_;
};
