// The printer's paper: every printout as it is printed, in a narrow column of
// fixed-width text, newest at the bottom, with a tear-off line between
// printouts. Follows the newest line unless the reader has scrolled up.
#pragma once

#include <QPlainTextEdit>

class PaperRoll : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit PaperRoll(QWidget *parent = nullptr);

    void addLine(const QString &line);
    // The end of a printout: the tear-off line below it.
    void tearOff();

    // Characters in a printout line: the width of the paper.
    static constexpr int kColumns = 48;
    // Older lines are dropped beyond this many.
    static constexpr int kKeptLines = 20000;
    static const QString kTearOffLine;

  private:
    void append(const QString &line);
};
