// Nothing lost, nothing counted twice: the real window's status-byte test with
// the real printer-link library against the printer emulator that NAKs,
// leaves unanswered, breaks and precedes with noise a few percent of its
// replies each (fixed seed). Every counter of the bench must equal what the
// emulator says it did with the requests.
#include "StatusTestWatchdog.h"
#include "harness/line_window.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using harness::LineWindow;

namespace {

int shown(QLineEdit *field) {
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? value : -1;
}

// Each unanswered request costs the whole receive time-out (1 s), so the run
// stays short with a few hundred requests.
constexpr int kRequests = 300;

} // namespace

class FaultAccounting : public QObject {
    Q_OBJECT

    LineWindow line;

  private slots:
    void everyRequestIsCountedAsTheEmulatorAnsweredIt() {
        QVERIFY(line.start({"--seed", "11", "--nak-rate", "0.03", "--silent-rate", "0.02",
                            "--corrupt-rate", "0.03", "--garbage-rate", "0.05"}));
        TForm1 &form = *line.form();
        harness::EmulatorProcess &emulator = line.emulator();

        // "nr testu" and "wyników pozytywnych" are written together only in
        // the first positive iteration after a timer event. Once that shows at
        // least kRequests, F10 is pressed; it arrives in the same iteration's
        // second event step, so the run ends with both fields exact.
        bool stopAsked = false;
        QObject::connect(form.EditStatusOK, &QLineEdit::textChanged, &form, [&] {
            if (!stopAsked && shown(form.EditLicznik) >= kRequests) {
                stopAsked = true;
                QMetaObject::invokeMethod(
                    &form, [&form] { QTest::keyClick(&form, Qt::Key_F10); }, Qt::QueuedConnection);
            }
        });
        const bool endedOnItsOwn = runStatusTest(&form, 90000);

        QVERIFY(endedOnItsOwn);
        QVERIFY(stopAsked);
        const auto asked = emulator.tally();
        QVERIFY2(asked, "no tally on SIGUSR2");
        form.ZamknijPort->trigger();
        const auto final = emulator.stop();
        QVERIFY2(final, "no tally at the end");
        QVERIFY(*asked == *final); // nothing happened on the line after the run
        const control::Tally &tally = *final;

        qInfo("requests %d: clean %llu, NAK %llu, unanswered %llu, broken %llu, refused %llu,"
              " garbage before %llu replies (%llu bytes)",
              shown(form.EditLicznik), static_cast<unsigned long long>(tally.clean),
              static_cast<unsigned long long>(tally.nak),
              static_cast<unsigned long long>(tally.silent),
              static_cast<unsigned long long>(tally.broken),
              static_cast<unsigned long long>(tally.refusedTotal()),
              static_cast<unsigned long long>(tally.garbage),
              static_cast<unsigned long long>(tally.garbageBytes));
        qInfo("bench: nr testu %s, pozytywnych %s, negatywnych %s, timeout nadawania %s,"
              " timeout odbierania %s, niepoprawna odp. %s, NAK %s, inne %s",
              qPrintable(form.EditLicznik->text()), qPrintable(form.EditStatusOK->text()),
              qPrintable(form.EditStatusBe->text()), qPrintable(form.EditTNad->text()),
              qPrintable(form.EditTOdb->text()), qPrintable(form.EditZlaOdp->text()),
              qPrintable(form.EditNak->text()), qPrintable(form.EditBledy->text()));

        // Every fault kind really happened.
        QVERIFY(tally.nak > 0);
        QVERIFY(tally.silent > 0);
        QVERIFY(tally.broken > 0);
        QVERIFY(tally.garbage > 0);
        QCOMPARE(tally.clean + tally.nak + tally.silent + tally.broken + tally.refusedTotal() +
                     tally.unwritten + tally.late + tally.cutOff,
                 tally.requests);

        QVERIFY(shown(form.EditLicznik) >= kRequests);
        QCOMPARE(static_cast<quint64>(shown(form.EditLicznik)), tally.requests);
        // Noise before a reply costs nothing: those replies are positive too.
        QCOMPARE(static_cast<quint64>(shown(form.EditStatusOK)), tally.clean);
        QCOMPARE(static_cast<quint64>(shown(form.EditNak)), tally.nak);
        QCOMPARE(static_cast<quint64>(shown(form.EditTOdb)),
                 tally.silent + tally.unwritten + tally.late + tally.cutOff);
        QCOMPARE(static_cast<quint64>(shown(form.EditZlaOdp)), tally.broken);
        QCOMPARE(static_cast<quint64>(shown(form.EditBledy)), tally.refusedTotal());
        QCOMPARE(shown(form.EditTNad), 0);
        QCOMPARE(static_cast<quint64>(shown(form.EditStatusBe)),
                 tally.nak + tally.silent + tally.unwritten + tally.late + tally.cutOff +
                     tally.broken + tally.refusedTotal());
        QCOMPARE(form.EditStatus->text(), QStringLiteral("32"));
        QCOMPARE(form.EditStZmiana->text(), QStringLiteral("0"));
    }
};

QTEST_MAIN(FaultAccounting)
#include "tst_fault_accounting.moc"
