// The status-byte test of the real window with the real printer-link library,
// against the printer emulator on a pseudo-terminal: a run counts requests,
// shows the status byte and the seconds, counts receive time-outs while the
// emulator is told to stay silent, sees the status byte change when a receipt
// nested inside it stays open, counts the printer's paper going out and
// coming back as two status changes, and stops on F10.
#include "StatusTestWatchdog.h"
#include "harness/control_client.h"
#include "harness/frames.h"
#include "harness/line_window.h"
#include "harness/scripted_line.h"
#include "harness/temp_path.h"

#include "ui/TForm1.h"
#include "wire/frame.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <csignal>
#include <thread>

using harness::LineWindow;
using harness::openPortOn;

namespace {

bool shows(const QLineEdit *field, const char *text) {
    return field->text() == QLatin1String(text);
}

} // namespace

class EmulatorRun : public QObject {
    Q_OBJECT

    LineWindow line;
    TForm1 *form = nullptr;

  private slots:
    void init() {
        QVERIFY(line.start()); // Com2, 9600, time-out 1 s
        form = line.form();
    }

    void cleanup() { line.stop(); }

    // Silence toggled with SIGUSR1 once the first status has been seen, and
    // again after two receive time-outs; then the run goes on until the
    // timer's first event has refreshed the request count, and F10 ends it.
    void countsReceiveTimeoutsWhileTheEmulatorIsSilent() {
        QString panelWhileSilent;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return shows(form->EditStatus, "32"); },
                 [&] { line.emulator().signal(SIGUSR1); }},
                {[&] { return shows(form->EditTOdb, "2"); },
                 [&] {
                     panelWhileSilent = form->panelText(0);
                     line.emulator().signal(SIGUSR1);
                 }},
                {[&] {
                     return shows(form->EditCzas, "5") && form->EditLicznik->text().toInt() > 2;
                 },
                 [&] { pressF10(form); }},
            },
            30000);

        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{3});
        QCOMPARE(panelWhileSilent, QStringLiteral("Numer błędu: 21"));
        const int timeouts = form->EditTOdb->text().toInt();
        QVERIFY2(timeouts >= 2, qPrintable(form->EditTOdb->text()));
        QCOMPARE(form->EditStatusBe->text().toInt(), timeouts);
        QCOMPARE(form->EditTNad->text(), QStringLiteral("0"));
        QCOMPARE(form->EditBledy->text(), QStringLiteral("0"));
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32")); // idle printer, on line
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("0"));
        QVERIFY(form->EditStatusOK->text().toInt() > 0);
        QCOMPARE(form->EditCzas->text(), QStringLiteral("5"));
        QVERIFY(form->StartBajt->isEnabled());
        QVERIFY(!form->Timer1->isActive());
    }

    // A receipt printed nested inside the run is carried out between two
    // status requests, so the run never sees it open; it sees the printer's
    // mark of a receipt printed since the last daily report (0x20 -> 0x21),
    // and the daily report, printed nested too, takes it away again.
    void seesTheStatusChangeOfAReceipt() {
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return shows(form->EditStatus, "32"); }, [&] { form->SBParagon3->click(); }},
                {[&] { return shows(form->EditStatus, "33"); }, [&] { form->SBRaport->click(); }},
                {[&] { return shows(form->EditStZmiana, "2"); }, [&] { pressF10(form); }},
            },
            15000);
        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{3});
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("2"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("0"));
    }

    // A printer that acknowledges the status request without sending the
    // status byte: after the first proper answer (36) every reply is an ACK
    // with no data. The library calls these wrong answers, and the run counts
    // them so, keeping the status it really received.
    void statusAnswerWithoutItsByteIsAWrongAnswer() {
        harness::ScriptedLine printer;
        QVERIFY(openPortOn(*form, printer.slavePath()));
        std::atomic<bool> done = false;
        std::thread peer([&] {
            bool first = true;
            while (!done) {
                const int tag = printer.readRequestTag(std::chrono::milliseconds(100));
                if (tag < 0) {
                    continue;
                }
                printer.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0,
                                                  first ? std::vector<std::uint8_t>{36}
                                                        : std::vector<std::uint8_t>{}));
                first = false;
            }
        });
        QString panelBeforeStop;
        const ScenarioEnd end =
            runStatusTestInSteps(form,
                                 {{[&] { return form->EditZlaOdp->text().toInt() >= 3; },
                                   [&] {
                                       panelBeforeStop = form->panelText(0);
                                       pressF10(form);
                                   }}},
                                 5000);
        done = true;
        peer.join();
        QVERIFY(end.endedOnItsOwn);
        QVERIFY(form->EditZlaOdp->text().toInt() >= 3);
        QCOMPARE(form->EditStatusBe->text(), form->EditZlaOdp->text());
        QCOMPARE(form->EditStatus->text(), QStringLiteral("36"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("0"));
        QCOMPARE(panelBeforeStop, QStringLiteral("Numer błędu: 23"));
    }

    // A port closed in the middle of a run: the loop goes on and counts the
    // library's refusals as other errors.
    void closeDuringARunIsCountedAsOtherErrors() {
        QTimer::singleShot(200, form, [&] { form->ZamknijPort->trigger(); });
        const ScenarioEnd end = runStatusTestInSteps(
            form, {{[&] { return form->EditBledy->text().toInt() >= 3; }, [&] { pressF10(form); }}},
            10000);
        QVERIFY(end.endedOnItsOwn);
        QVERIFY(!form->session().portOpened());
        QVERIFY(form->EditBledy->text().toInt() >= 3);
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form->EditStatusBe->text(), form->EditBledy->text());
    }

    // The printer runs out of paper while the test runs, and gets it back:
    // two status changes, and while the paper is out the last status
    // received shows the byte with the paper-out bit (0x60 = 96).
    void countsPaperOutAndBackAsTwoStatusChanges() {
        const std::string control = harness::uniqueTempPath("control");
        line.startEmulator({"--control", control});
        harness::ControlClient printer(control);
        QVERIFY(printer.connected());
        QVERIFY(openPortOn(*form, line.emulator().path()));

        QString statusWhileOut;
        QString changesWhileOut;
        QString replyOut;
        QString replyBack;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return shows(form->EditStatus, "32"); },
                 [&] { replyOut = QString::fromStdString(printer.command("paper-out on")); }},
                {[&] { return shows(form->EditStZmiana, "1"); },
                 [&] {
                     statusWhileOut = form->EditStatus->text();
                     changesWhileOut = form->EditStZmiana->text();
                     replyBack = QString::fromStdString(printer.command("paper-out off"));
                 }},
                {[&] { return shows(form->EditStZmiana, "2"); }, [&] { pressF10(form); }},
            },
            15000);
        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{3});
        QCOMPARE(replyOut, QStringLiteral("ok 0x60 paper-out"));
        QCOMPARE(replyBack, QStringLiteral("ok 0x20"));
        QCOMPARE(statusWhileOut, QStringLiteral("96"));
        QCOMPARE(changesWhileOut, QStringLiteral("1"));
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("2"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("0"));
    }
};

QTEST_MAIN(EmulatorRun)
#include "tst_emulator_run.moc"
