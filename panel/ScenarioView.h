// The scenario the emulator follows: its file, each rule with whether it has
// fired and how often, and a way to load another file (typed, or chosen in a
// dialog) through "scenario load". The rules' texts are asked for one by one
// ("scenario rule N") whenever another scenario is in force; their firing
// comes with the emulator's scenario events, so nothing is polled.
#pragma once

#include "ControlConnection.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QVector>

#include <functional>

class ScenarioView : public QGroupBox {
    Q_OBJECT

  public:
    ScenarioView(ControlConnection *connection, QWidget *parent = nullptr);

    QLabel *file;        // the scenario's file, or that there is none
    QListWidget *rules;  // one item a rule, checked once it has fired
    QLineEdit *path;     // the file to load
    QPushButton *load;   // loads the file typed
    QPushButton *choose; // chooses a file in a dialog and loads it

    // The scenario's state, "file=PATH rules=N fired=LINE*COUNT,...", from
    // an answer or an event.
    void showState(const QString &state);
    // The answer to "scenario rule N": "line=L fired=K text=RULE".
    void showRule(int number, const QString &answer);
    // Sends "scenario load PATH"; a path the line cannot carry is refused here.
    void loadFile(const QString &file);
    // Says why a path cannot be sent.
    using Refusal = std::function<void(const QString &why)>;
    void onRefusal(Refusal refusal) { refusal_ = std::move(refusal); }

    // The most rules a scenario holds, and so the most asked for.
    static constexpr int kMaxRules = 256;

  private:
    struct Rule {
        int line = 0; // 0 until its text has come
        QString text;
    };
    void showRules();

    ControlConnection *connection_;
    Refusal refusal_;
    QString fileName_;
    QVector<Rule> rules_;
    QMap<int, qint64> fired_; // by line
};
