#include "PaperRoll.h"

#include <QFontDatabase>
#include <QScrollBar>

const QString PaperRoll::kTearOffLine =
    QStringLiteral("- - - - - - - - - - - ✂ - - - - - - - - - - - -");

PaperRoll::PaperRoll(QWidget *parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(kKeptLines);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0xFB, 0xFA, 0xF3)); // thermal paper
    colours.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    setPalette(colours);
    // The paper's width: a printout line, the margins and the scroll bar.
    const int text = fontMetrics().horizontalAdvance(QString(kColumns, QLatin1Char('M')));
    setFixedWidth(text + 2 * (frameWidth() + static_cast<int>(document()->documentMargin())) +
                  verticalScrollBar()->sizeHint().width() + 4);
}

void PaperRoll::append(const QString &line) {
    QScrollBar *bar = verticalScrollBar();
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
