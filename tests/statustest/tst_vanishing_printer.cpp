// A printer that vanishes in the middle of a status-byte test: the real window
// with the real printer-link library against the printer emulator, reached
// through a symbolic link as a serial port's device would be. The emulator is
// killed while the run goes on; every request then fails at once as another
// error and the window keeps answering. Started again on the same link, it is
// reached after the operator closes and opens the port from the toolbar inside
// the run, and positive answers come back in the same run. If the device does
// not come back, opening it fails with the library's text and the run goes on.
#include "StatusTestWatchdog.h"
#include "test_lines.h"

#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <memory>

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every fixed-size window; that is noise.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        previousHandler(type, context, message);
    }
}

int shown(QLineEdit *field) {
    return field->text().toInt();
}

// Both time-outs are 1 s: no request may take longer than the two together.
constexpr qint64 kLongestRequestMs = 2000;

} // namespace

class VanishingPrinter : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString linkPath;
    std::unique_ptr<testing_lines::EmulatorProcess> emulator;
    std::unique_ptr<TForm1> form;

    void startEmulator() {
        emulator = std::make_unique<testing_lines::EmulatorProcess>(
            std::vector<std::string>{"--link", linkPath.toStdString()});
    }

    // The longest time between two results of the run, taken from the
    // counter fields, which every negative result writes at once.
    qint64 longestGapMs = 0;
    QElapsedTimer sinceLastResult;
    void watchResults() {
        sinceLastResult.start();
        QObject::connect(form->EditStatusBe, &QLineEdit::textChanged, form.get(), [this] {
            longestGapMs = std::max(longestGapMs, sinceLastResult.restart());
        });
    }

  private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(quietHandler);
        QVERIFY(dir.isValid());
        linkPath = dir.filePath(QStringLiteral("printer"));
    }

    void init() {
        startEmulator();
        qputenv("KESTRANE_COM2", linkPath.toLocal8Bit());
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
        qunsetenv("KESTRANE_COM2");
    }

    void printerKilledAndStartedAgainWithinOneRun() {
        enum class Phase { Answering, Killed, Restarted, Reopened, Stopped };
        Phase phase = Phase::Answering;
        int errorsWhenRestarted = 0;
        int ticksWhileDead = 0;
        bool openedAgain = false;
        QTimer observer;
        observer.setInterval(20);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            switch (phase) {
            case Phase::Answering:
                if (form->EditStatus->text() == QStringLiteral("32")) {
                    emulator->killNow();
                    watchResults();
                    phase = Phase::Killed;
                }
                break;
            case Phase::Killed:
                ++ticksWhileDead; // the window's events still come between requests
                if (shown(form->EditBledy) >= 20) {
                    errorsWhenRestarted = shown(form->EditBledy);
                    startEmulator();
                    phase = Phase::Restarted;
                }
                break;
            case Phase::Restarted:
                // The operator closes and opens the port from the toolbar.
                form->SBZamknijPort->click();
                form->SBInicjujPort->click();
                openedAgain = Parag::PortOpened;
                phase = Phase::Reopened;
                break;
            case Phase::Reopened:
                if (form->panelText(0) == QStringLiteral("Numer błędu: 0")) {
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
        QVERIFY(Parag::PortOpened);
        QVERIFY(openedAgain);
        QVERIFY(ticksWhileDead > 0);
        QVERIFY2(longestGapMs < kLongestRequestMs, qPrintable(QString::number(longestGapMs)));
        // Requests to the dead line are other errors, and nothing else failed.
        QVERIFY(errorsWhenRestarted >= 20);
        QCOMPARE(shown(form->EditStatusBe), shown(form->EditBledy));
        QCOMPARE(shown(form->EditTOdb) + shown(form->EditZlaOdp) + shown(form->EditNak) +
                     shown(form->EditTNad),
                 0);
        // The emulator started again answered this run's requests.
        const auto tally = emulator->tally();
        QVERIFY(tally);
        QVERIFY(tally->clean > 0);
        QCOMPARE(tally->requests, tally->clean);
    }

    void printerGoneForGoodFailsTheOpenWithItsText() {
        enum class Phase { Answering, Killed, Reopened, Stopped };
        Phase phase = Phase::Answering;
        QString panel0;
        QString panel1;
        bool openedAfterwards = true;
        int errorsAtReopen = 0;
        QTimer observer;
        observer.setInterval(20);
        QObject::connect(&observer, &QTimer::timeout, [&] {
            switch (phase) {
            case Phase::Answering:
                if (form->EditStatus->text() == QStringLiteral("32")) {
                    emulator->killNow();
                    phase = Phase::Killed;
                }
                break;
            case Phase::Killed:
                if (shown(form->EditBledy) >= 3) {
                    form->SBZamknijPort->click();
                    form->SBInicjujPort->click();
                    panel0 = form->panelText(0);
                    panel1 = form->panelText(1);
                    openedAfterwards = Parag::PortOpened;
                    errorsAtReopen = shown(form->EditBledy);
                    phase = Phase::Reopened;
                }
                break;
            case Phase::Reopened:
                if (shown(form->EditBledy) >= errorsAtReopen + 3) {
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
        QVERIFY(!openedAfterwards);
        QVERIFY(!Parag::PortOpened);
        QCOMPARE(panel0, QStringLiteral("Numer błędu: 4"));
        QCOMPARE(panel1, QStringLiteral("Port COM2 (%1): urządzenie nie istnieje "
                                        "(No such file or directory)")
                             .arg(linkPath));
        // The run went on: the requests after the failed open are refused
        // by the library as other errors too.
        QVERIFY(shown(form->EditBledy) >= errorsAtReopen + 3);
        QCOMPARE(shown(form->EditStatusBe), shown(form->EditBledy));
        QVERIFY(form->StartBajt->isEnabled());
    }
};

QTEST_MAIN(VanishingPrinter)
#include "tst_vanishing_printer.moc"
