/*
 * Sets up a read-only, wrapping text widget whose fixed width is measured from its own font.
 * Printed lines and tear-off lines both go through append, which decides whether the view follows
 * them. Saving takes the widget's plain text, so lines already cleared or dropped past kKeptLines
 * are not in the file. saveWithDialog only picks the path and shows the reason that saveTo hands
 * back.
 */
#include "PaperRoll.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextStream>

const QString PaperRoll::kTearOffLine =
    QStringLiteral("- - - - - - - - - - - ✂ - - - - - - - - - - - -");

PaperRoll::PaperRoll(QWidget *parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Wider than the paper only what the printer could not print: wrapped,
    // so that nothing hides behind a horizontal scroll bar.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tear-off lines count towards this limit too, since they are appended like printed ones.
    setMaximumBlockCount(kKeptLines);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0xFB, 0xFA, 0xF3)); // thermal paper
    colours.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    setPalette(colours);
    // The paper's width: a printout line (or the tear-off line, should its
    // scissors come from a wider font), the margins and the scroll bar.
    const QFontMetrics metrics = fontMetrics();
    const int text = std::max(metrics.horizontalAdvance(QString(kColumns, QLatin1Char('M'))),
                              metrics.horizontalAdvance(kTearOffLine));
    setFixedWidth(text + 2 * (frameWidth() + static_cast<int>(document()->documentMargin())) +
                  verticalScrollBar()->sizeHint().width() + 4);
}

void PaperRoll::append(const QString &line) {
    QScrollBar *bar = verticalScrollBar();
    // Read before the append, which raises the maximum: afterwards a bar that stood at the bottom
    // would look scrolled up.
    const bool following = bar->value() >= bar->maximum();
    appendPlainText(line);
    if (following) {
        bar->setValue(bar->maximum());
    }
}

void PaperRoll::addLine(const QString &line) {
    append(line);
}

void PaperRoll::tearOff() {
    append(kTearOffLine);
}

// QSaveFile puts the file in place only at commit, so a failed save leaves an earlier file at path
// as it was. Failing to open and failing to commit end in the same message.
bool PaperRoll::saveTo(const QString &path, QString *errorText) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        out << toPlainText() << '\n';
        // The stream buffers its text; what is not flushed before commit would be missing from the
        // file.
        out.flush();
        if (file.commit()) {
            return true;
        }
    }
    // errorText may be null; the caller then learns only that saving failed.
    if (errorText) {
        *errorText = QStringLiteral("Nie można zapisać papieru do pliku %1: %2")
                         .arg(path, file.errorString());
    }
    return false;
}

void PaperRoll::saveWithDialog() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Zapisz papier do pliku"), QStringLiteral("papier.txt"),
        QStringLiteral("Pliki tekstowe (*.txt);;Wszystkie pliki (*)"));
    // The dialog returns an empty path when it is cancelled.
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!saveTo(path, &error)) {
        QMessageBox::warning(this, QStringLiteral("Papier"), error);
    }
}

void PaperRoll::contextMenuEvent(QContextMenuEvent *event) {
    // Qt's own entries (copy, select all), then what belongs to the paper.
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Zapisz do pliku…"), this, &PaperRoll::saveWithDialog);
    menu->addAction(QStringLiteral("Wyczyść papier"), this, &PaperRoll::clear);
    menu->exec(event->globalPos());
    // exec returns once the menu is closed, and a menu from createStandardContextMenu belongs to
    // the caller.
    delete menu;
}
