#include "statustest/StatusByteTest.h"

#include "printer/commands.h"
#include "session/Messages.h"
#include "session/PrinterSession.h"
#include "session/SessionWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

void showCount(QLineEdit *field, std::int32_t count) {
    field->setText(QString::number(count));
}

// The counter of each kind of negative result and the field that shows it.
struct NegativeKind {
    StatusResultKind kind;
    std::int32_t StatusTestRun::*counter;
    QLineEdit *StatusTestControls::*field;
};
constexpr NegativeKind kNegativeKinds[] = {
    {StatusResultKind::TransmitTimeout, &StatusTestRun::transmitTimeoutCount,
     &StatusTestControls::transmitTimeoutCount},
    {StatusResultKind::ReceiveTimeout, &StatusTestRun::receiveTimeoutCount,
     &StatusTestControls::receiveTimeoutCount},
    {StatusResultKind::BadAnswer, &StatusTestRun::badAnswerCount,
     &StatusTestControls::badAnswerCount},
    {StatusResultKind::Nak, &StatusTestRun::nakCount, &StatusTestControls::nakCount},
    {StatusResultKind::OtherError, &StatusTestRun::otherErrorCount,
     &StatusTestControls::otherErrorCount},
};

} // namespace

// Ends the run when it goes out of scope: after the loop, and also when an
// exception leaves the loop, so that no way out leaves the timer on and the
// controls locked.
class StatusByteTest::RunEnd {
  public:
    RunEnd(StatusByteTest &test, const StatusTestRun &run) : test_(test), run_(run) {}
    ~RunEnd() { test_.endRun(run_); }
    RunEnd(const RunEnd &) = delete;
    RunEnd &operator=(const RunEnd &) = delete;

  private:
    StatusByteTest &test_;
    const StatusTestRun &run_;
};

StatusByteTest::StatusByteTest(PrinterSession &session, SessionWindow &window,
                               StatusTestControls controls)
    : session_(session), window_(window), controls_(controls) {}

void StatusByteTest::run() {
    state_ = State::Idle;
    // A fresh run: counters at 0, previousStatus 0, firstStatus false.
    StatusTestRun run;
    window_.clearFields();
    // The run shows its own first status; only a clearing during the run matters.
    fieldsCleared_ = false;
    if (!session_.portOpened()) {
        window_.showInformation(messages::portNotOpen());
        return;
    }

    beginRun(run);
    const RunEnd end(*this, run);
    do {
        QCoreApplication::processEvents();
        const std::uint8_t result = requestStatus(run);
        session_.showLinkError();
        countRequest(run);
        countResult(run, result);
        QCoreApplication::processEvents();
    } while (state_ != State::StopAsked);
}

void StatusByteTest::requestStop() {
    state_ = State::StopAsked;
}

// Every interval asks the run to refresh its request and positive-result
// counts at the next chance. Events that fall due while a request blocks
// arrive as one, so the seconds are also read from the run's clock: the field
// shows the whole intervals that have passed, and never less than one
// interval more than before.
void StatusByteTest::countInterval() {
    refreshPending_ = true;
    const int intervalMs = controls_.timer->interval();
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    const auto step = static_cast<std::int64_t>(std::nearbyint(intervalMs * 0.001));
    std::int64_t seconds = std::int64_t{elapsedSeconds_} + step;
    if (runClock_.isValid() && intervalMs > 0) {
        seconds = std::max<std::int64_t>(seconds, runClock_.elapsed() / intervalMs * step);
    }
    // Past the 32-bit range the count wraps around instead of overflowing.
    elapsedSeconds_ =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
    controls_.elapsedSeconds->setText(QString::number(elapsedSeconds_));
}

void StatusByteTest::noteFieldsCleared() {
    fieldsCleared_ = true;
}

// While a run is active its start command and the four group boxes take no
// input and the stop command is offered; after it, the other way round.
void StatusByteTest::lockControlsForRun(bool running) {
    controls_.start->setEnabled(!running);
    controls_.stop->setEnabled(running);
    for (QGroupBox *group : controls_.groups) {
        group->setEnabled(!running);
    }
}

// The start of a run: the controls locked, the status watch armed, the
// seconds at 0 and the timer on.
void StatusByteTest::beginRun(StatusTestRun &run) {
    state_ = State::Running;
    lockControlsForRun(true);
    run.firstStatus = true;
    elapsedSeconds_ = 0;
    runClock_.start();
    controls_.timer->start(); // the first event one interval from now
}

// The run's end: the timer off and the controls unlocked. The stopped screen
// shows the run's final counts, not ones up to a timer interval old, and
// beside the change count the last status received, also when a nested
// command set that field to "0" and no positive answer came after it. A stop
// asked stays asked until the next start.
void StatusByteTest::endRun(const StatusTestRun &run) {
    controls_.timer->stop();
    runClock_.invalidate();
    showAllCounts(run);
    if (!run.firstStatus) {
        showCount(controls_.status, run.previousStatus);
    }
    lockControlsForRun(false);
    if (state_ == State::Running) {
        state_ = State::Idle;
    }
}

// One status request with the run's own blocks.
std::uint8_t StatusByteTest::requestStatus(StatusTestRun &run) {
    run.statusParamBuffer.fill(0);
    return session_.issueSequence(printer::kStatusRequest, run.statusAnswerBuffer,
                                  run.statusParamBuffer);
}

// Every request counts; its field is written only while a refresh is pending.
void StatusByteTest::countRequest(StatusTestRun &run) {
    countOne(run.testCount);
    if (refreshPending_) {
        showCount(controls_.testCount, run.testCount);
    }
}

// The result sorted into its kind and counted there. A positive result: its
// count, the status watch, then the redisplay after a nested clear.
void StatusByteTest::countResult(StatusTestRun &run, std::uint8_t result) {
    const StatusResultKind kind = classifyStatusResult(result);
    if (kind == StatusResultKind::Positive) {
        countPositive(run);
        watchStatus(run, run.statusAnswerBuffer[printer::status_answer::kStatusByte]);
        redisplayStatusAfterClear(run);
    } else {
        countNegative(run, kind);
    }
}

// A positive result's count, shown by the first positive result after a timer
// interval, which also ends that interval's refresh.
void StatusByteTest::countPositive(StatusTestRun &run) {
    countOne(run.positiveCount);
    if (refreshPending_) {
        showCount(controls_.positiveCount, run.positiveCount);
        refreshPending_ = false;
    }
}

// The status watch: the run's first status is shown and not counted; after it
// every difference from the previous status is counted and shown.
void StatusByteTest::watchStatus(StatusTestRun &run, std::uint8_t status) {
    if (run.firstStatus) {
        showCount(controls_.status, status);
        run.firstStatus = false;
        run.previousStatus = status;
    }
    if (status != run.previousStatus) {
        countOne(run.statusChangeCount);
        showCount(controls_.statusChangeCount, run.statusChangeCount);
        showCount(controls_.status, status);
    }
    run.previousStatus = status;
}

// A nested command set the status and its change count to "0": the next
// positive result shows what the run really has again.
void StatusByteTest::redisplayStatusAfterClear(const StatusTestRun &run) {
    if (fieldsCleared_) {
        showCount(controls_.status, run.previousStatus);
        showCount(controls_.statusChangeCount, run.statusChangeCount);
        fieldsCleared_ = false;
    }
}

// A negative result: its own counter and the count of all negative results,
// each shown at once, on every occurrence.
void StatusByteTest::countNegative(StatusTestRun &run, StatusResultKind kind) {
    const auto negative = std::find_if(std::begin(kNegativeKinds), std::end(kNegativeKinds),
                                       [kind](const NegativeKind &k) { return k.kind == kind; });
    std::int32_t &kindCount = run.*(negative->counter);
    countOne(kindCount);
    showCount(controls_.*(negative->field), kindCount);
    countOne(run.negativeCount);
    showCount(controls_.negativeCount, run.negativeCount);
}

// Every counter in its field.
void StatusByteTest::showAllCounts(const StatusTestRun &run) {
    showCount(controls_.testCount, run.testCount);
    showCount(controls_.positiveCount, run.positiveCount);
    showCount(controls_.negativeCount, run.negativeCount);
    showCount(controls_.transmitTimeoutCount, run.transmitTimeoutCount);
    showCount(controls_.receiveTimeoutCount, run.receiveTimeoutCount);
    showCount(controls_.badAnswerCount, run.badAnswerCount);
    showCount(controls_.nakCount, run.nakCount);
    showCount(controls_.otherErrorCount, run.otherErrorCount);
    showCount(controls_.statusChangeCount, run.statusChangeCount);
}
