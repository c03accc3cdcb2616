// The emulator's tally as labelled counters in a grid that keeps its size
// while the numbers grow (up to kDigits digits): what the printer did with
// every request.
#pragma once

#include <QLabel>
#include <QMap>
#include <QString>
#include <QWidget>

class TallyCounters : public QWidget {
    Q_OBJECT

  public:
    explicit TallyCounters(QWidget *parent = nullptr);

    // The emulator's tally line ("tally: requests=… clean=…"); false, and
    // nothing shown changes, when it is not one.
    bool showTally(const QString &line);

    // The counter shown for one of the tally's names ("requests", "cut-off"),
    // as its text; empty for a name it does not show.
    QString value(const QString &name) const;
    // The Polish label of that counter.
    QString label(const QString &name) const;

    // A widget under the right-hand column (the reset button), in a row of
    // its own.
    void addBelowRight(QWidget *widget);

    // Digits a counter has room for before the layout grows to show more.
    static constexpr int kDigits = 10;

  private:
    QMap<QString, QLabel *> values_;
    QMap<QString, QLabel *> labels_;
};
