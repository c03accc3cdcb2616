// The printer on the desk: a running emulator seen through its control
// channel. The paper with every printout, the status byte as lamps, switches
// for the printer's conditions, the faults it injects and its silence, its
// tally, and the last requests with their replies.
#pragma once

#include "ControlConnection.h"
#include "PaperRoll.h"
#include "ScenarioView.h"
#include "StatusLamps.h"
#include "TallyCounters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class PrinterPanel : public QWidget {
    Q_OBJECT

  public:
    explicit PrinterPanel(const QString &socketPath, QWidget *parent = nullptr);

    ControlConnection *connection;
    QLabel *connectionState;
    PaperRoll *paper;
    StatusLamps *lamps;
    // The printer's conditions, each switching its command on and off.
    QCheckBox *paperOut;
    QCheckBox *paperLow;
    QCheckBox *coverOpen;
    QCheckBox *offline;
    QPushButton *cancelReceipt;
    // The faults.
    QCheckBox *silent;
    QDoubleSpinBox *nakRate;
    QDoubleSpinBox *silentRate;
    QDoubleSpinBox *corruptRate;
    QDoubleSpinBox *garbageRate;
    QSpinBox *delay;
    // The line's pace: a real line's speed, or none for a load test.
    QComboBox *pace;
    TallyCounters *tally;
    QPushButton *resetTally; // the tally counts from 0 again
    QLabel *display;         // what the printer's display shows
    QPlainTextEdit *requests;
    QPushButton *savePaper;
    QPushButton *clearPaper;
    // The latest refused command, until a command is accepted; its room is
    // kept while it is empty, so that nothing moves when it comes or goes.
    QLabel *lastError;
    // The scenario the emulator follows, its rules and the load of another.
    ScenarioView *scenario;
    // Empty while the printer keeps its fiscal memory; why not, while it cannot.
    QLabel *memoryFault;

    // The last requests shown.
    static constexpr int kShownRequests = 200;
    // How often the tally is asked for and the request list brought up to date.
    static constexpr int kRefreshMs = 300;

  private:
    // The parts of the panel, each made with its widgets and their commands.
    QGroupBox *buildConditions();
    QGroupBox *buildFaults();
    QGroupBox *buildTally();
    QGroupBox *buildRequests();
    void buildLastError();
    QLayout *buildPaperColumn();
    QGroupBox *buildDisplay();
    // Answers, events and the refresh, from the connection on.
    void followConnection();

    void onConnectedChanged(bool connected);
    void onReply(const QString &command, const QString &reply);
    void onEvent(const QString &kind, const QString &rest);
    void showStatus(const QString &text);     // "0x64 paper-out ..."
    void showSettings(const QString &text);   // "silent=off nak-rate=0 ..."
    void showTally(const QString &text);      // "tally: requests=1 ..."
    void showPace(const QString &value);      // "9600", "off"
    void showMemoryFault(const QString &why); // empty: the memory is kept
    void refresh();

    QTimer refresh_;
    QStringList newRequests_; // arrived since the last refresh
};
