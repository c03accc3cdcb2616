// The status-byte test of the real window with the real printer-link library,
// against the printer emulator on a pseudo-terminal: a run counts requests,
// shows the status byte and the seconds, counts receive time-outs while the
// emulator is told to stay silent, sees the status byte change when a receipt
// nested inside it stays open, counts the printer's paper going out and
// coming back as two status changes, and stops on F10.
#include "StatusTestWatchdog.h"
#include "test_lines.h"

#include "protocol/wire.h"
#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every fixed-size window; that is noise.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        previousHandler(type, context, message);
    }
}

} // namespace

class EmulatorRun : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_lines::EmulatorProcess> emulator;
    std::unique_ptr<TForm1> form;

  private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(quietHandler); }

    void init() {
        emulator = std::make_unique<testing_lines::EmulatorProcess>();
        ::setenv("KESTRANE_COM2", emulator->path().c_str(), 1);
        form = std::make_unique<TForm1>();
        Parag::Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->InicjujPort->trigger(); // Com2, 9600, time-out 1 s
        QVERIFY(Parag::PortOpened);
    }

    void cleanup() {
        form->ZamknijPort->trigger();
        Parag::Form1 = nullptr;
        form.reset();
        emulator.reset();
    }

    // Silence toggled with SIGUSR1 once the first status has been seen, and
    // again after two receive time-outs; then the run goes on until the
    // timer's first event has refreshed the request count, and F10 ends it.
    void countsReceiveTimeoutsWhileTheEmulatorIsSilent() {
        enum class Phase { AwaitStatus, Silent, AwaitTimer, Stopped };
        Phase phase = Phase::AwaitStatus;
        QString panelWhileSilent;
        QTimer observer;
        observer.setInterval(20);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            switch (phase) {
            case Phase::AwaitStatus:
                if (form->EditStatus->text() == QStringLiteral("32")) {
                    emulator->signal(SIGUSR1);
                    phase = Phase::Silent;
                }
                break;
            case Phase::Silent:
                if (form->EditTOdb->text() == QStringLiteral("2")) {
                    panelWhileSilent = form->panelText(0);
                    emulator->signal(SIGUSR1);
                    phase = Phase::AwaitTimer;
                }
                break;
            case Phase::AwaitTimer:
                if (form->EditCzas->text() == QStringLiteral("5") &&
                    form->EditLicznik->text().toInt() > 2) {
                    QTest::keyClick(form.get(), Qt::Key_F10);
                    phase = Phase::Stopped;
                }
                break;
            case Phase::Stopped:
                break;
            }
        });
        observer.start();
        const bool endedOnItsOwn = runStatusTest(form.get(), 30000);

        QVERIFY(endedOnItsOwn);
        QCOMPARE(phase, Phase::Stopped);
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
        QTimer observer;
        observer.setInterval(20);
        bool receiptChosen = false;
        bool reportChosen = false;
        QObject::connect(&observer, &QTimer::timeout, [&] {
            if (!receiptChosen && form->EditStatus->text() == QStringLiteral("32")) {
                receiptChosen = true;
                form->SBParagon3->click();
            } else if (!reportChosen && form->EditStatus->text() == QStringLiteral("33")) {
                reportChosen = true;
                form->SBRaport->click();
            } else if (form->EditStZmiana->text() == QStringLiteral("2")) {
                QTest::keyClick(form.get(), Qt::Key_F10);
            }
        });
        observer.start();
        const bool endedOnItsOwn = runStatusTest(form.get(), 15000);
        QVERIFY(endedOnItsOwn);
        QVERIFY(receiptChosen);
        QVERIFY(reportChosen);
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("2"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("0"));
    }

    // A printer that acknowledges the status request without sending the
    // status byte: after the first proper answer (36) every reply is an ACK
    // with no data. The library calls these wrong answers, and the run counts
    // them so, keeping the status it really received.
    void statusAnswerWithoutItsByteIsAWrongAnswer() {
        testing_lines::ScriptedLine line;
        ::setenv("KESTRANE_COM2", line.slavePath().c_str(), 1);
        form->InicjujPort->trigger();
        QVERIFY(Parag::PortOpened);
        std::atomic<bool> done = false;
        std::thread peer([&] {
            bool first = true;
            while (!done) {
                const int tag = line.readRequestTag(std::chrono::milliseconds(100));
                if (tag < 0) {
                    continue;
                }
                line.write(testing_lines::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0,
                                                     first ? std::vector<std::uint8_t>{36}
                                                           : std::vector<std::uint8_t>{}));
                first = false;
            }
        });
        QString panelBeforeStop;
        QTimer observer;
        observer.setInterval(10);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            if (form->EditZlaOdp->text().toInt() >= 3 && panelBeforeStop.isEmpty()) {
                panelBeforeStop = form->panelText(0);
                QTest::keyClick(form.get(), Qt::Key_F10);
            }
        });
        observer.start();
        const bool endedOnItsOwn = runStatusTest(form.get(), 5000);
        done = true;
        peer.join();
        QVERIFY(endedOnItsOwn);
        QVERIFY(form->EditZlaOdp->text().toInt() >= 3);
        QCOMPARE(form->EditStatusBe->text(), form->EditZlaOdp->text());
        QCOMPARE(form->EditStatus->text(), QStringLiteral("36"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("0"));
        QCOMPARE(panelBeforeStop, QStringLiteral("Numer błędu: 23"));
    }

    // A port closed in the middle of a run: the loop goes on and counts the
    // library's refusals as other errors.
    void closeDuringARunIsCountedAsOtherErrors() {
        QTimer::singleShot(200, form.get(), [&] { form->ZamknijPort->trigger(); });
        QTimer observer;
        observer.setInterval(10);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            if (form->EditBledy->text().toInt() >= 3) {
                QTest::keyClick(form.get(), Qt::Key_F10);
            }
        });
        observer.start();
        const bool endedOnItsOwn = runStatusTest(form.get(), 10000);
        QVERIFY(endedOnItsOwn);
        QVERIFY(!Parag::PortOpened);
        QVERIFY(form->EditBledy->text().toInt() >= 3);
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form->EditStatusBe->text(), form->EditBledy->text());
    }

    // The printer runs out of paper while the test runs, and gets it back:
    // two status changes, and while the paper is out the last status
    // received shows the byte with the paper-out bit (0x60 = 96).
    void countsPaperOutAndBackAsTwoStatusChanges() {
        const std::string control = testing_lines::uniqueTempPath("control");
        emulator = std::make_unique<testing_lines::EmulatorProcess>(
            std::vector<std::string>{"--control", control});
        testing_lines::ControlClient printer(control);
        QVERIFY(printer.connected());
        ::setenv("KESTRANE_COM2", emulator->path().c_str(), 1);
        form->InicjujPort->trigger();
        QVERIFY(Parag::PortOpened);

        enum class Phase { AwaitStatus, PaperOut, PaperBack, Stopped };
        Phase phase = Phase::AwaitStatus;
        QString statusWhileOut;
        QString changesWhileOut;
        QString replyOut;
        QString replyBack;
        QTimer observer;
        observer.setInterval(20);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            switch (phase) {
            case Phase::AwaitStatus:
                if (form->EditStatus->text() == QStringLiteral("32")) {
                    replyOut = QString::fromStdString(printer.command("paper-out on"));
                    phase = Phase::PaperOut;
                }
                break;
            case Phase::PaperOut:
                if (form->EditStZmiana->text() == QStringLiteral("1")) {
                    statusWhileOut = form->EditStatus->text();
                    changesWhileOut = form->EditStZmiana->text();
                    replyBack = QString::fromStdString(printer.command("paper-out off"));
                    phase = Phase::PaperBack;
                }
                break;
            case Phase::PaperBack:
                if (form->EditStZmiana->text() == QStringLiteral("2")) {
                    QTest::keyClick(form.get(), Qt::Key_F10);
                    phase = Phase::Stopped;
                }
                break;
            case Phase::Stopped:
                break;
            }
        });
        observer.start();
        const bool endedOnItsOwn = runStatusTest(form.get(), 15000);
        QVERIFY(endedOnItsOwn);
        QCOMPARE(phase, Phase::Stopped);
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
