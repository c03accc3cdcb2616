#include "statustest/StatusByteTest.h"

#include "printer/commands.h"
#include "session/Messages.h"
#include "session/PrinterSession.h"
#include "session/SessionWindow.h"
#include "statustest/StatusTestView.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The counter of each kind of negative result and the field that shows it.
struct NegativeKind {
    StatusResultKind kind;
    std::int32_t StatusTestRun::*counter;
    StatusCounter shownAs;
};
constexpr NegativeKind kNegativeKinds[] = {
    {StatusResultKind::TransmitTimeout, &StatusTestRun::transmitTimeoutCount,
     StatusCounter::TransmitTimeoutCount},
    {StatusResultKind::ReceiveTimeout, &StatusTestRun::receiveTimeoutCount,
     StatusCounter::ReceiveTimeoutCount},
    {StatusResultKind::BadAnswer, &StatusTestRun::badAnswerCount, StatusCounter::BadAnswerCount},
    {StatusResultKind::Nak, &StatusTestRun::nakCount, StatusCounter::NakCount},
    {StatusResultKind::OtherError, &StatusTestRun::otherErrorCount, StatusCounter::OtherErrorCount},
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

StatusByteTest::StatusByteTest(PrinterSession &session, SessionWindow &window, StatusTestView &view,
                               RunClock clock)
    : session_(session), window_(window), view_(view), clock_(std::move(clock)) {}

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
    const int intervalMs = view_.timerIntervalMs();
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    const auto step = static_cast<std::int64_t>(std::nearbyint(intervalMs * 0.001));
    std::int64_t seconds = std::int64_t{elapsedSeconds_} + step;
    if (runStartMs_ && intervalMs > 0) {
        seconds = std::max<std::int64_t>(seconds, (clock_() - *runStartMs_) / intervalMs * step);
    }
    // Past the 32-bit range the count wraps around instead of overflowing.
    elapsedSeconds_ =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
    view_.showElapsedSeconds(elapsedSeconds_);
}

void StatusByteTest::noteFieldsCleared() {
    fieldsCleared_ = true;
}

// The start of a run: the controls locked, the status watch armed, the
// seconds at 0 and the timer on.
void StatusByteTest::beginRun(StatusTestRun &run) {
    state_ = State::Running;
    view_.showRunActive(true);
    run.firstStatus = true;
    elapsedSeconds_ = 0;
    runStartMs_ = clock_();
    view_.startTimer();
}

// The run's end: the timer off and the controls unlocked. The stopped screen
// shows the run's final counts, not ones up to a timer interval old, and
// beside the change count the last status received, also when a nested
// command set that field to "0" and no positive answer came after it. A stop
// asked stays asked until the next start.
void StatusByteTest::endRun(const StatusTestRun &run) {
    view_.stopTimer();
    runStartMs_.reset();
    showAllCounts(run);
    if (!run.firstStatus) {
        view_.showStatus(run.previousStatus);
    }
    view_.showRunActive(false);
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
        view_.showCount(StatusCounter::TestCount, run.testCount);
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
        view_.showCount(StatusCounter::PositiveCount, run.positiveCount);
        refreshPending_ = false;
    }
}

// The status watch: the run's first status is shown and not counted; after it
// every difference from the previous status is counted and shown.
void StatusByteTest::watchStatus(StatusTestRun &run, std::uint8_t status) {
    if (run.firstStatus) {
        view_.showStatus(status);
        run.firstStatus = false;
        run.previousStatus = status;
    }
    if (status != run.previousStatus) {
        countOne(run.statusChangeCount);
        view_.showCount(StatusCounter::StatusChangeCount, run.statusChangeCount);
        view_.showStatus(status);
    }
    run.previousStatus = status;
}

// A nested command set the status and its change count to "0": the next
// positive result shows what the run really has again.
void StatusByteTest::redisplayStatusAfterClear(const StatusTestRun &run) {
    if (fieldsCleared_) {
        view_.showStatus(run.previousStatus);
        view_.showCount(StatusCounter::StatusChangeCount, run.statusChangeCount);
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
    view_.showCount(negative->shownAs, kindCount);
    countOne(run.negativeCount);
    view_.showCount(StatusCounter::NegativeCount, run.negativeCount);
}

// Every counter in its field.
void StatusByteTest::showAllCounts(const StatusTestRun &run) {
    view_.showCount(StatusCounter::TestCount, run.testCount);
    view_.showCount(StatusCounter::PositiveCount, run.positiveCount);
    view_.showCount(StatusCounter::NegativeCount, run.negativeCount);
    view_.showCount(StatusCounter::TransmitTimeoutCount, run.transmitTimeoutCount);
    view_.showCount(StatusCounter::ReceiveTimeoutCount, run.receiveTimeoutCount);
    view_.showCount(StatusCounter::BadAnswerCount, run.badAnswerCount);
    view_.showCount(StatusCounter::NakCount, run.nakCount);
    view_.showCount(StatusCounter::OtherErrorCount, run.otherErrorCount);
    view_.showCount(StatusCounter::StatusChangeCount, run.statusChangeCount);
}
