// The window's controls that the status-byte test drives: the eleven display
// fields it writes, its start and stop commands, the four group boxes it
// locks while it runs, and the five-second timer.
#pragma once

#include <array>

class QAction;
class QGroupBox;
class QLineEdit;
class QTimer;

struct StatusTestControls {
    QLineEdit *status = nullptr;
    QLineEdit *statusChangeCount = nullptr;
    QLineEdit *testCount = nullptr;
    QLineEdit *positiveCount = nullptr;
    QLineEdit *negativeCount = nullptr;
    QLineEdit *transmitTimeoutCount = nullptr;
    QLineEdit *receiveTimeoutCount = nullptr;
    QLineEdit *badAnswerCount = nullptr;
    QLineEdit *nakCount = nullptr;
    QLineEdit *otherErrorCount = nullptr;
    QLineEdit *elapsedSeconds = nullptr;

    QAction *start = nullptr;
    QAction *stop = nullptr;
    std::array<QGroupBox *, 4> groups{};
    QTimer *timer = nullptr;
};
