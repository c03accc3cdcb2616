#include "ui/MenuShortcuts.h"

#include "ui/TForm1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

// The menu item whose shortcut is this key with these modifiers, searched
// through the whole menu in menu order, the menu-bar items included.
QAction *findShortcut(const QList<QAction *> &actions, QKeyCombination key) {
    for (QAction *action : actions) {
        const QKeySequence shortcut = action->shortcut();
        if (shortcut.count() == 1 && shortcut[0] == key) {
            return action;
        }
        if (QMenu *menu = action->menu()) {
            if (QAction *found = findShortcut(menu->actions(), key)) {
                return found;
            }
        }
    }
    return nullptr;
}

class MenuShortcutFilter : public QObject {
  public:
    explicit MenuShortcutFilter(TForm1 *form) : QObject(form), form_(form) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Key events only: the filter also sees the events of the window's own
        // destruction, when the window is no longer a TForm1 to point at.
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
            return false;
        }
        if (form_.isNull()) {
            return false;
        }
        if (!watched->isWidgetType() || !belongsToForm(static_cast<QWidget *>(watched))) {
            return false;
        }
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if (key == 0 || key == Qt::Key_unknown) {
            return false;
        }
        const Qt::KeyboardModifiers modifiers =
            keyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QAction *item = findShortcut(form_->MainMenu1->actions(),
                                     QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
        if (!item) {
            return false;
        }
        // Claimed at the override stage too, so that Qt's own shortcut handling
        // never runs the item a second time; the command runs on the key press.
        event->accept();
        if (type == QEvent::KeyPress && item->isEnabled()) {
            item->trigger();
        }
        return true;
    }

  private:
    // The window, its controls and the drop-downs of its menu bar.
    bool belongsToForm(QWidget *widget) const {
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            if (w == form_) {
                return true;
            }
        }
        return false;
    }

    QPointer<TForm1> form_;
};

} // namespace

void installMenuShortcuts(TForm1 *form) {
    qApp->installEventFilter(new MenuShortcutFilter(form));
}
