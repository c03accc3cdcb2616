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
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace {

void showCount(QLineEdit *field, std::int32_t count) {
    field->setText(QString::number(count));
}

// A negative result: its own counter and the count of all negative results,
// each shown at once, on every occurrence.
void countNegative(StatusTestRun &run, std::int32_t &kindCount, QLineEdit *kindField,
                   QLineEdit *negativeField) {
    countOne(kindCount);
    showCount(kindField, kindCount);
    countOne(run.NegativeCount);
    showCount(negativeField, run.NegativeCount);
}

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

} // namespace

void TForm1::StartBajtClick(QObject * /*Sender*/) {
    Parag::StopRequested = false;
    // A fresh run: counters at 0, PreviousStatus 0, FirstStatus false.
    StatusTestRun run;
    CzyscPola();
    if (!Parag::PortOpened) {
        ShowInformation(messages::PortNotOpen());
        return;
    }

    lockControlsForRun(*this, true);
    run.FirstStatus = true;
    Parag::ElapsedSeconds = 0;
    Timer1->start(); // the first event one interval from now

    constexpr printer::SequenceFormat request = printer::kStatusRequest;
    do {
        QCoreApplication::processEvents();

        run.StatusParamBuffer.fill(0);
        const auto result = static_cast<std::uint8_t>(
            RSSequence(request.number, request.mode, request.paramLength,
                       run.StatusAnswerBuffer.data(), run.StatusParamBuffer.data()));
        Parag::ShowLinkError();

        countOne(run.TestCount);
        if (Parag::TimerTick) {
            showCount(EditLicznik, run.TestCount);
        }

        switch (classifyStatusResult(result)) {
        case StatusResultKind::Positive: {
            countOne(run.PositiveCount);
            if (Parag::TimerTick) {
                showCount(EditStatusOK, run.PositiveCount);
                Parag::TimerTick = false;
            }
            const std::uint8_t status = run.StatusAnswerBuffer[printer::status_answer::kStatusByte];
            if (run.FirstStatus) {
                showCount(EditStatus, status);
                run.FirstStatus = false;
                run.PreviousStatus = status;
            }
            if (status != run.PreviousStatus) {
                countOne(run.StatusChangeCount);
                showCount(EditStZmiana, run.StatusChangeCount);
                showCount(EditStatus, status);
            }
            run.PreviousStatus = status;
            break;
        }
        case StatusResultKind::TransmitTimeout:
            countNegative(run, run.TransmitTimeoutCount, EditTNad, EditStatusBe);
            break;
        case StatusResultKind::ReceiveTimeout:
            countNegative(run, run.ReceiveTimeoutCount, EditTOdb, EditStatusBe);
            break;
        case StatusResultKind::BadAnswer:
            countNegative(run, run.BadAnswerCount, EditZlaOdp, EditStatusBe);
            break;
        case StatusResultKind::Nak:
            countNegative(run, run.NakCount, EditNak, EditStatusBe);
            break;
        case StatusResultKind::OtherError:
            countNegative(run, run.OtherErrorCount, EditBledy, EditStatusBe);
            break;
        }

        QCoreApplication::processEvents();
    } while (!Parag::StopRequested);

    Timer1->stop();
    lockControlsForRun(*this, false);
}

// "Przerwij test bajtu" (F10): asks a running test to stop after its current
// iteration. Outside a run it only empties the status panels.
void TForm1::StopClick(QObject * /*Sender*/) {
    Parag::StopRequested = true;
    setPanelText(1, QString());
    setPanelText(0, QString());
}

// The seconds are counted from delivered timer events, not read from a clock:
// every event adds the timer's interval, in whole seconds, and asks the run to
// refresh its request and positive-result counts at the next chance.
void TForm1::Timer1Timer(QObject * /*Sender*/) {
    Parag::TimerTick = true;
    // nearbyint under the default rounding mode rounds halves to the even neighbour.
    const auto seconds = static_cast<std::int32_t>(std::nearbyint(Timer1->interval() * 0.001));
    Parag::ElapsedSeconds = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(Parag::ElapsedSeconds) + static_cast<std::uint32_t>(seconds));
    EditCzas->setText(QString::number(Parag::ElapsedSeconds));
}
