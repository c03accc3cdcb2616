// The real window's status-byte test with the real printer-link library on
// an rfc2217:// Com2: Debian's ser2net, a serial device server we did not
// write, in front of the printer emulator's pseudo-terminal, the emulator
// injecting faults (fixed seed). Every counter of the window equals what the
// emulator says it did with the requests; and with ser2net stopped and
// started again inside the run, the outage shows as other errors, each with
// the lost line's text, and the run carries on to positive answers with no
// close and open.
#include "StatusTestWatchdog.h"
#include "harness/line_window.h"
#include "harness/ser2net.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using harness::LineWindow;
using harness::Ser2net;

namespace {

int shown(QLineEdit *field) {
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? value : -1;
}

quint64 shownCount(QLineEdit *field) {
    return static_cast<quint64>(shown(field));
}

// Each unanswered request costs the whole receive time-out (1 s).
const std::vector<std::string> kFaults = {"--seed",         "23",   "--nak-rate",     "0.04",
                                          "--silent-rate",  "0.01", "--corrupt-rate", "0.04",
                                          "--garbage-rate", "0.05"};

// Presses F10 once enough() holds at a positive answer: "nr testu" and
// "wyników pozytywnych" are written together only in the first positive
// iteration after a timer event, and F10 arrives in that iteration's second
// event step, so the run ends with every field exact.
void stopAfter(TForm1 &form, bool &stopAsked, const std::function<bool()> &enough) {
    QObject::connect(form.EditStatusOK, &QLineEdit::textChanged, &form,
                     [&form, &stopAsked, enough] {
                         if (!stopAsked && enough()) {
                             stopAsked = true;
                             QMetaObject::invokeMethod(
                                 &form, [&form] { pressF10(&form); }, Qt::QueuedConnection);
                         }
                     });
}

// The window's counters as the emulator counted the same requests; `outage`
// requests never reached it, each an other error.
void compareWithTally(TForm1 &form, const control::Tally &tally, quint64 outage) {
    qInfo("bench: nr testu %s, pozytywnych %s, negatywnych %s, timeout nadawania %s,"
          " timeout odbierania %s, niepoprawna odp. %s, NAK %s, inne %s",
          qPrintable(form.EditLicznik->text()), qPrintable(form.EditStatusOK->text()),
          qPrintable(form.EditStatusBe->text()), qPrintable(form.EditTNad->text()),
          qPrintable(form.EditTOdb->text()), qPrintable(form.EditZlaOdp->text()),
          qPrintable(form.EditNak->text()), qPrintable(form.EditBledy->text()));
    // Every fault kind really happened.
    QVERIFY(tally.nak > 0);
    QVERIFY(tally.broken > 0);
    QVERIFY(tally.garbage > 0);
    QCOMPARE(shownCount(form.EditLicznik), tally.requests + outage);
    QCOMPARE(shownCount(form.EditStatusOK), tally.clean);
    QCOMPARE(shownCount(form.EditNak), tally.nak);
    QCOMPARE(shownCount(form.EditTOdb), tally.silent + tally.unwritten + tally.late + tally.cutOff);
    QCOMPARE(shownCount(form.EditZlaOdp), tally.broken);
    QCOMPARE(shownCount(form.EditBledy), tally.refusedTotal() + outage);
    QCOMPARE(shown(form.EditTNad), 0);
    QCOMPARE(shownCount(form.EditStatusBe), tally.nak + tally.silent + tally.unwritten +
                                                tally.late + tally.cutOff + tally.broken +
                                                tally.refusedTotal() + outage);
    QCOMPARE(form.EditStatus->text(), QStringLiteral("32"));
}

} // namespace

class DeviceServerRun : public QObject {
    Q_OBJECT

    LineWindow line;
    std::unique_ptr<Ser2net> ser2net;
    TForm1 *form = nullptr;

  private slots:
    void init() {
        QVERIFY2(Ser2net::installed(), "ser2net is not installed (scripts/install-deps.sh --test)");
        line.startEmulator(kFaults);
        ser2net = std::make_unique<Ser2net>(line.emulator().path(), Ser2net::Accepter::Rfc2217);
        QVERIFY(line.showWindow());
        form = line.form();
        QVERIFY2(harness::openPortOn(*form, ser2net->url()), qPrintable(form->panelText(1)));
    }

    void cleanup() {
        line.stop();
        ser2net.reset();
    }

    void everyCounterEqualsTheEmulatorsTally() {
        constexpr int kRequests = 300;
        bool stopAsked = false;
        stopAfter(*form, stopAsked, [this] { return shown(form->EditLicznik) >= kRequests; });
        QVERIFY(runStatusTest(form, 90000));
        QVERIFY(stopAsked);
        form->ZamknijPort->trigger();
        const auto tally = line.emulator().tally();
        QVERIFY2(tally, "no tally on SIGUSR2");
        QVERIFY(shown(form->EditLicznik) >= kRequests);
        compareWithTally(*form, *tally, 0);
    }

    void ser2netStoppedAndStartedAgainWithinTheRun() {
        int outageStart = -1;
        int outageEnd = -1;
        int positiveAtReturn = 0;
        QString lostPanel0;
        QString lostPanel1;
        bool openWhileLost = false;
        bool restarted = false;
        bool stopAsked = false;
        const ScenarioEnd end = runStatusTestInSteps(
            form,
            {
                {[&] { return shown(form->EditStatusOK) >= 30; },
                 [&] {
                     outageStart = shown(form->EditBledy);
                     ser2net->stop();
                 }},
                {[&] { return shown(form->EditBledy) >= outageStart + 20; },
                 [&] {
                     lostPanel0 = form->panelText(0);
                     lostPanel1 = form->panelText(1);
                     openWhileLost = form->session().portOpened();
                     outageEnd = shown(form->EditBledy);
                     positiveAtReturn = shown(form->EditStatusOK);
                     restarted = ser2net->restart();
                     stopAfter(*form, stopAsked,
                               [&] { return shown(form->EditStatusOK) >= positiveAtReturn + 100; });
                 }},
            },
            120000);

        QVERIFY(end.endedOnItsOwn);
        QCOMPARE(end.stepsTaken, std::size_t{2});
        QVERIFY2(restarted, ser2net->log().c_str());
        QVERIFY(stopAsked);
        // The outage as the status bar showed it, with the port open all along.
        QCOMPARE(lostPanel0, QStringLiteral("Numer błędu: 28"));
        QCOMPARE(lostPanel1,
                 QStringLiteral("Linia portu COM2 (%1) utracona, ponawiam połączenie: "
                                "serwer odmówił połączenia (połączenie odrzucone, errno 111)")
                     .arg(QString::fromStdString(ser2net->url())));
        QVERIFY(openWhileLost);
        QVERIFY(form->session().portOpened());
        QVERIFY(shown(form->EditStatusOK) >= positiveAtReturn + 100);

        form->ZamknijPort->trigger();
        const auto tally = line.emulator().tally();
        QVERIFY2(tally, "no tally on SIGUSR2");
        // The steps run between two requests: the requests between them are
        // the outage's, which the emulator never saw.
        const auto outage = static_cast<quint64>(outageEnd - outageStart);
        QVERIFY(outage >= 20);
        compareWithTally(*form, *tally, outage);
    }
};

QTEST_MAIN(DeviceServerRun)
#include "tst_device_server_run.moc"
