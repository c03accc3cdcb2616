// The status-byte test: status requests one after another until the operator
// stops the run, each result counted by its kind and the status byte of every
// positive answer watched for changes. Pending events are let through twice
// per request, so the window, the timer, the stop and end commands, port
// control and the printer commands all stay usable, nested inside the run.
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

    StartBajt->setEnabled(false);
    Stop->setEnabled(true);
    GBParametry->setEnabled(false);
    GBDaneSt->setEnabled(false);
    GBTest->setEnabled(false);
    GBBledy->setEnabled(false);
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
    StartBajt->setEnabled(true);
    Stop->setEnabled(false);
    GBParametry->setEnabled(true);
    GBDaneSt->setEnabled(true);
    GBTest->setEnabled(true);
    GBBledy->setEnabled(true);
}
