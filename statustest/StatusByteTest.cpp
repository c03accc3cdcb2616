// The status-byte test: status requests one after another until the operator
// stops the run, each result counted by its kind and the status byte of every
// positive answer watched for changes. Pending events are let through twice
// per request, so the window, the timer, the stop and end commands, port
// control and the printer commands all stay usable, nested inside the run.
// Its three handlers: the run itself (StartBajtClick), the stop request
// (StopClick, F10) and the five-second timer (Timer1Timer).
#include "ui/TForm1.h"

#include "kestrane.h"
#include "protocol/printer_commands.h"
#include "sequences/Messages.h"
#include "statustest/StatusResult.h"
#include "statustest/StatusTestRun.h"
#include "ui/InformationBox.h"
#include "ui/Parag.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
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
    QLineEdit *TForm1::*field;
};
constexpr NegativeKind kNegativeKinds[] = {
    {StatusResultKind::TransmitTimeout, &StatusTestRun::TransmitTimeoutCount, &TForm1::EditTNad},
    {StatusResultKind::ReceiveTimeout, &StatusTestRun::ReceiveTimeoutCount, &TForm1::EditTOdb},
    {StatusResultKind::BadAnswer, &StatusTestRun::BadAnswerCount, &TForm1::EditZlaOdp},
    {StatusResultKind::Nak, &StatusTestRun::NakCount, &TForm1::EditNak},
    {StatusResultKind::OtherError, &StatusTestRun::OtherErrorCount, &TForm1::EditBledy},
};

// A negative result: its own counter and the count of all negative results,
// each shown at once, on every occurrence.
void countNegative(TForm1 &form, StatusTestRun &run, StatusResultKind kind) {
    const auto negative = std::find_if(std::begin(kNegativeKinds), std::end(kNegativeKinds),
                                       [kind](const NegativeKind &k) { return k.kind == kind; });
    std::int32_t &kindCount = run.*(negative->counter);
    countOne(kindCount);
    showCount(form.*(negative->field), kindCount);
    countOne(run.NegativeCount);
    showCount(form.EditStatusBe, run.NegativeCount);
}

// Every counter in its field.
void showAllCounts(const TForm1 &form, const StatusTestRun &run) {
    showCount(form.EditLicznik, run.TestCount);
    showCount(form.EditStatusOK, run.PositiveCount);
    showCount(form.EditStatusBe, run.NegativeCount);
    showCount(form.EditTNad, run.TransmitTimeoutCount);
    showCount(form.EditTOdb, run.ReceiveTimeoutCount);
    showCount(form.EditZlaOdp, run.BadAnswerCount);
    showCount(form.EditNak, run.NakCount);
    showCount(form.EditBledy, run.OtherErrorCount);
    showCount(form.EditStZmiana, run.StatusChangeCount);
}

// The time of the running run, on a monotonic clock; not valid between runs.
QElapsedTimer runClock;

// While a run is active its start command and the four group boxes take no
// input and the stop command is offered; after it, the other way round.
void lockControlsForRun(TForm1 &form, bool running) {
    form.StartBajt->setEnabled(!running);
    form.Stop->setEnabled(running);
    form.GBParametry->setEnabled(!running);
    form.GBDaneSt->setEnabled(!running);
    form.GBTest->setEnabled(!running);
    form.GBBledy->setEnabled(!running);
}

// The start of a run: the controls locked, the status watch armed, the
// seconds at 0 and the timer on.
void beginRun(TForm1 &form, StatusTestRun &run) {
    lockControlsForRun(form, true);
    run.FirstStatus = true;
    Parag::ElapsedSeconds = 0;
    runClock.start();
    form.Timer1->start(); // the first event one interval from now
}

// The run's end: the timer off and the controls unlocked. The stopped screen
// shows the run's final counts, not ones up to a timer interval old, and
// beside the change count the last status received, also when a nested
// command set that field to "0" and no positive answer came after it.
void endRun(TForm1 &form, const StatusTestRun &run) {
    form.Timer1->stop();
    runClock.invalidate();
    showAllCounts(form, run);
    if (!run.FirstStatus) {
        showCount(form.EditStatus, run.PreviousStatus);
    }
    lockControlsForRun(form, false);
}

// Ends the run when it goes out of scope: after the loop, and also when an
// exception leaves the loop, so that no way out leaves the timer on and the
// controls locked.
class RunEnd {
  public:
    RunEnd(TForm1 &form, const StatusTestRun &run) : form_(form), run_(run) {}
    ~RunEnd() { endRun(form_, run_); }
    RunEnd(const RunEnd &) = delete;
    RunEnd &operator=(const RunEnd &) = delete;

  private:
    TForm1 &form_;
    const StatusTestRun &run_;
};

// One status request with the run's own blocks; only the low byte of the
// result counts.
std::uint8_t requestStatus(StatusTestRun &run) {
    constexpr printer::SequenceFormat request = printer::kStatusRequest;
    run.StatusParamBuffer.fill(0);
    return static_cast<std::uint8_t>(RSSequence(request.number, request.mode, request.paramLength,
                                                run.StatusAnswerBuffer.data(),
                                                run.StatusParamBuffer.data()));
}

// Every request counts; its field is written only while a timer event's
// refresh is pending.
void countRequest(TForm1 &form, StatusTestRun &run) {
    countOne(run.TestCount);
    if (Parag::TimerTick) {
        showCount(form.EditLicznik, run.TestCount);
    }
}

// A positive result's count, shown by the first positive result after a timer
// event, which also ends that event's refresh.
void countPositive(TForm1 &form, StatusTestRun &run) {
    countOne(run.PositiveCount);
    if (Parag::TimerTick) {
        showCount(form.EditStatusOK, run.PositiveCount);
        Parag::TimerTick = false;
    }
}

// The status watch: the run's first status is shown and not counted; after it
// every difference from the previous status is counted and shown.
void watchStatus(TForm1 &form, StatusTestRun &run, std::uint8_t status) {
    if (run.FirstStatus) {
        showCount(form.EditStatus, status);
        run.FirstStatus = false;
        run.PreviousStatus = status;
    }
    if (status != run.PreviousStatus) {
        countOne(run.StatusChangeCount);
        showCount(form.EditStZmiana, run.StatusChangeCount);
        showCount(form.EditStatus, status);
    }
    run.PreviousStatus = status;
}

// A nested command set the status and its change count to "0": the next
// positive result shows what the run really has again.
void redisplayStatusAfterClear(TForm1 &form, const StatusTestRun &run) {
    if (Parag::FieldsCleared) {
        showCount(form.EditStatus, run.PreviousStatus);
        showCount(form.EditStZmiana, run.StatusChangeCount);
        Parag::FieldsCleared = false;
    }
}

// A positive result: its count, the status watch, then the redisplay after a
// nested clear.
void countPositiveResult(TForm1 &form, StatusTestRun &run) {
    countPositive(form, run);
    watchStatus(form, run, run.StatusAnswerBuffer[printer::status_answer::kStatusByte]);
    redisplayStatusAfterClear(form, run);
}

// The result sorted into its kind and counted there.
void countResult(TForm1 &form, StatusTestRun &run, std::uint8_t result) {
    const StatusResultKind kind = classifyStatusResult(result);
    if (kind == StatusResultKind::Positive) {
        countPositiveResult(form, run);
    } else {
        countNegative(form, run, kind);
    }
}

} // namespace

void TForm1::StartBajtClick(QObject * /*Sender*/) {
    Parag::StopRequested = false;
    // A fresh run: counters at 0, PreviousStatus 0, FirstStatus false.
    StatusTestRun run;
    CzyscPola();
    // The run shows its own first status; only a clearing during the run matters.
    Parag::FieldsCleared = false;
    if (!Parag::PortOpened) {
        showInformation(messages::portNotOpen());
        return;
    }

    beginRun(*this, run);
    const RunEnd end(*this, run);
    do {
        QCoreApplication::processEvents();
        const std::uint8_t result = requestStatus(run);
        Parag::ShowLinkError();
        countRequest(*this, run);
        countResult(*this, run, result);
        QCoreApplication::processEvents();
    } while (!Parag::StopRequested);
}

// "Przerwij test bajtu" (F10): asks a running test to stop after its current
// iteration. Outside a run it only empties the status panels.
void TForm1::StopClick(QObject * /*Sender*/) {
    Parag::StopRequested = true;
    clearPanels();
}

// Every event marks one more interval of the run and asks the run to refresh
// its request and positive-result counts at the next chance. Events that fall
// due while a request blocks arrive as one, so the seconds are also read from
// the run's clock: the field shows the whole intervals that have passed, and
// never less than one interval more than before.
void TForm1::Timer1Timer(QObject * /*Sender*/) {
    Parag::TimerTick = true;
    const int intervalMs = Timer1->interval();
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    const auto step = static_cast<std::int64_t>(std::nearbyint(intervalMs * 0.001));
    std::int64_t seconds = std::int64_t{Parag::ElapsedSeconds} + step;
    if (runClock.isValid() && intervalMs > 0) {
        seconds = std::max<std::int64_t>(seconds, runClock.elapsed() / intervalMs * step);
    }
    // Past the 32-bit range the count wraps around instead of overflowing.
    Parag::ElapsedSeconds =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
    EditCzas->setText(QString::number(Parag::ElapsedSeconds));
}
