// A printer that vanishes in the middle of a status-byte test: the real window
// with the real printer-link library against the printer emulator, reached
// through a symbolic link as a serial port's device would be. The emulator is
// killed while the run goes on; every request then fails at once as another
// error, saying that the line is lost and tried again, and the window keeps
// answering. Started again on the same link, it is reached by the run's next
// requests with no close and open, and every request is counted as one of
// the two emulators or the outage saw it; or the operator closes and opens
// the port from the toolbar inside the run, and positive answers come back in
// the same run. If the device does not come back, opening it fails with the
// library's text and the run goes on.
#include "StatusTestWatchdog.h"
#include "harness/line_window.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <optional>

using harness::LineWindow;
using harness::openPortOn;

namespace {

int shown(QLineEdit *field) {
    return field->text().toInt();
}

// Both time-outs are 1 s: no request may take longer than the two together.
constexpr qint64 kLongestRequestMs = 2000;

} // namespace

class VanishingPrinter : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::string linkPath;
    LineWindow line;
    TForm1 *form = nullptr;

    void startEmulator() { line.startEmulator({"--link", linkPath}); }

    // The longest time between two results of the run, taken from the
    // counter fields, which every negative result writes at once.
    qint64 longestGapMs = 0;
    QElapsedTimer sinceLastResult;
    void watchResults() {
        sinceLastResult.start();
        QObject::connect(form->EditStatusBe, &QLineEdit::textChanged, form, [this] {
            longestGapMs = std::max(longestGapMs, sinceLastResult.restart());
        });
    }

    // The printer is unplugged: its device node goes, and the link is left
    // pointing at nothing, before the emulator is killed. The killed
    // emulator's own terminal would do for that only until another program
    // gets a terminal of the same number (the suite runs tests side by side),
    // and the library, opening the lost line again, would then open someone
    // else's line.
    void unplug() {
        const std::string moved = linkPath + ".new";
        std::filesystem::remove(moved);
        std::filesystem::create_symlink(dir.filePath(QStringLiteral("ttyUSB-gone")).toStdString(),
                                        moved);
        std::filesystem::rename(moved, linkPath);
        line.emulator().killNow();
    }

    // The operator closes and opens the port from the toolbar.
    void reopenFromTheToolbar() {
        form->SBZamknijPort->click();
        form->SBInicjujPort->click();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        linkPath = dir.filePath(QStringLiteral("printer")).toStdString();
    }

    void init() {
        startEmulator();
        QVERIFY(line.showWindow());
        form = line.form();
        QVERIFY(openPortOn(*form, linkPath)); // Com2, 9600, time-out 1 s
    }

    void cleanup() { line.stop(); }

    void printerKilledAndStartedAgainWithinOneRun() {
        int errorsWhenRestarted = 0;
        int ticksWhileDead = 0;
        bool openedAgain = false;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return form->EditStatus->text() == QStringLiteral("32"); },
                 [&] {
                     unplug();
                     watchResults();
                 }},
                {[&] {
                     ++ticksWhileDead; // the window's events still come between requests
                     return shown(form->EditBledy) >= 20;
                 },
                 [&] {
                     errorsWhenRestarted = shown(form->EditBledy);
                     startEmulator();
                 }},
                {[] { return true; },
                 [&] {
                     reopenFromTheToolbar();
                     openedAgain = form->session().portOpened();
                 }},
                {[&] { return form->panelText(0) == QStringLiteral("Numer błędu: 0"); },
                 [&] { pressF10(form); }},
            },
            30000);

        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{4});
        QVERIFY(form->session().portOpened());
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
        const auto tally = line.emulator().tally();
        QVERIFY(tally);
        QVERIFY(tally->clean > 0);
        QCOMPARE(tally->requests, tally->clean);
    }

    void printerKilledAndStartedAgainComesBackByItself() {
        // The steps run between two requests of the run, so nothing is sent
        // between the first emulator's tally and its end.
        std::optional<control::Tally> first;
        QString lostPanel0;
        QString lostPanel1;
        bool openWhileLost = false;
        bool stopAsked = false;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return form->EditStatus->text() == QStringLiteral("32"); },
                 [&] {
                     first = line.emulator().tally();
                     unplug();
                     watchResults();
                 }},
                {[&] { return shown(form->EditBledy) >= 20; },
                 [&] {
                     lostPanel0 = form->panelText(0);
                     lostPanel1 = form->panelText(1);
                     openWhileLost = form->session().portOpened();
                     startEmulator();
                     // Both fields are written together only in the first
                     // positive iteration after a timer event; F10 then
                     // arrives in that iteration, and the run ends with them
                     // exact (at the latest after the next 5 s).
                     QObject::connect(form->EditStatusOK, &QLineEdit::textChanged, form, [&] {
                         if (!stopAsked && first &&
                             static_cast<quint64>(shown(form->EditStatusOK)) > first->clean) {
                             stopAsked = true;
                             QMetaObject::invokeMethod(
                                 form, [this] { pressF10(form); }, Qt::QueuedConnection);
                         }
                     });
                 }},
            },
            60000);

        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{2});
        QVERIFY(stopAsked);
        QVERIFY(first);
        // The outage as the status bar showed it, with the port open all along.
        QCOMPARE(lostPanel0, QStringLiteral("Numer błędu: 28"));
        QCOMPARE(lostPanel1, QStringLiteral("Linia portu COM2 (%1) utracona, ponawiam "
                                            "połączenie: urządzenie nie istnieje (brak pliku lub "
                                            "katalogu, errno 2)")
                                 .arg(QString::fromStdString(linkPath)));
        QVERIFY(openWhileLost);
        QVERIFY(form->session().portOpened());
        QVERIFY2(longestGapMs < kLongestRequestMs, qPrintable(QString::number(longestGapMs)));

        // Every request is one that an emulator answered or one of the
        // outage, which are other errors alone.
        const auto second = line.emulator().tally();
        QVERIFY(second);
        QCOMPARE(first->requests, first->clean);
        QCOMPARE(second->requests, second->clean);
        QVERIFY(second->clean > 0);
        QVERIFY(shown(form->EditBledy) >= 20);
        QCOMPARE(shown(form->EditStatusBe), shown(form->EditBledy));
        QCOMPARE(shown(form->EditTOdb) + shown(form->EditZlaOdp) + shown(form->EditNak) +
                     shown(form->EditTNad),
                 0);
        QCOMPARE(static_cast<quint64>(shown(form->EditStatusOK)), first->clean + second->clean);
        QCOMPARE(static_cast<quint64>(shown(form->EditLicznik)),
                 first->requests + second->requests + static_cast<quint64>(shown(form->EditBledy)));
    }

    void printerGoneForGoodFailsTheOpenWithItsText() {
        QString panel0;
        QString panel1;
        bool openedAfterwards = true;
        int errorsAtReopen = 0;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return form->EditStatus->text() == QStringLiteral("32"); },
                 [&] { unplug(); }},
                {[&] { return shown(form->EditBledy) >= 3; },
                 [&] {
                     reopenFromTheToolbar();
                     panel0 = form->panelText(0);
                     panel1 = form->panelText(1);
                     openedAfterwards = form->session().portOpened();
                     errorsAtReopen = shown(form->EditBledy);
                 }},
                {[&] { return shown(form->EditBledy) >= errorsAtReopen + 3; },
                 [&] { pressF10(form); }},
            },
            30000);

        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{3});
        QVERIFY(!openedAfterwards);
        QVERIFY(!form->session().portOpened());
        QCOMPARE(panel0, QStringLiteral("Numer błędu: 4"));
        QCOMPARE(panel1, QStringLiteral("Port COM2 (%1): urządzenie nie istnieje "
                                        "(brak pliku lub katalogu, errno 2); inne urządzenie jako "
                                        "COM2: zmienna KESTRANE_COM2=ścieżka (np. /dev/ttyUSB0)")
                             .arg(QString::fromStdString(linkPath)));
        // The run went on: the requests after the failed open are refused
        // by the library as other errors too.
        QVERIFY(shown(form->EditBledy) >= errorsAtReopen + 3);
        QCOMPARE(shown(form->EditStatusBe), shown(form->EditBledy));
        QVERIFY(form->StartBajt->isEnabled());
    }
};

QTEST_MAIN(VanishingPrinter)
#include "tst_vanishing_printer.moc"
