/*
 * Gives a status label two ways to its full text: a context menu that copies or shows it, and a
 * double click that shows it. Both routes to the window end in showFullText, which does nothing
 * for an empty panel. The text is taken when a command runs, so an open window doesn't follow
 * later changes of the panel.
 */
#include "ui/StatusPanelText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace status_panel_text {

namespace {

// A double click on a panel opens its full text.
class DoubleClickOpens : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The cast is unchecked: this filter may be installed on a QLabel only.
            showFullText(static_cast<QLabel *>(watched));
            return true;
        }
        return false;
    }
};

} // namespace

void offerFullText(QLabel *panel) {
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(panel, &QWidget::customContextMenuRequested, panel, [panel](QPoint at) {
        // A local menu is enough because exec returns only after it has closed.
        QMenu menu(panel);
        QAction *copy = menu.addAction(QStringLiteral("Kopiuj tekst"), panel, [panel] {
            QApplication::clipboard()->setText(panel->text());
        });
        QAction *read = menu.addAction(QStringLiteral("Pokaż cały tekst…"), panel,
                                       [panel] { showFullText(panel); });
        copy->setEnabled(!panel->text().isEmpty());
        read->setEnabled(!panel->text().isEmpty());
        menu.exec(panel->mapToGlobal(at));
    });
    // The panel is the filter's parent and deletes it.
    panel->installEventFilter(new DoubleClickOpens(panel));
}

void showFullText(QLabel *panel) {
    // A double click has no greyed item to stop it, so emptiness is tested here too.
    if (panel->text().isEmpty()) {
        return;
    }
    QDialog window(panel->window());
    window.setObjectName(QStringLiteral("statusPanelText"));
    window.setWindowTitle(QStringLiteral("Pasek stanu"));
    auto *text = new QPlainTextEdit(panel->text(), &window);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->selectAll();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    // Close carries the reject role, so the box emits rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window.resize(520, 160);
    window.exec();
}

} // namespace status_panel_text
