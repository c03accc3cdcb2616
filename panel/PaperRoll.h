// The printer's paper: every printout as it is printed, in a column of
// fixed-width text exactly as wide as the printer's line, newest at the
// bottom, with a tear-off line between printouts. Follows the newest line
// unless the reader has scrolled up. A line longer than the printer's is
// wrapped, never cut. The engineer can save a copy of the paper to a text file
// and clear it; the emulator's own printout stays the record.
#pragma once

#include "control_channel/protocol.h"

#include <QPlainTextEdit>

class PaperRoll : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit PaperRoll(QWidget *parent = nullptr);

    void addLine(const QString &line);
    // The end of a printout: the tear-off line below it.
    void tearOff();

    // Writes the paper to a UTF-8 text file, one printed line a line; false
    // with the reason in errorText when it cannot.
    bool saveTo(const QString &path, QString *errorText);
    // Asks for a file name and saves there; says so when it fails.
    void saveWithDialog();

    // Characters in a printout line: the width of the paper.
    static constexpr int kColumns = static_cast<int>(control::kPrintoutColumns);
    // Older lines are dropped beyond this many.
    static constexpr int kKeptLines = 20000;
    static const QString kTearOffLine;

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    void append(const QString &line);
};
