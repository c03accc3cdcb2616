// Starting and ending a run of the status-byte test on the real window with
// the scripted library: the refusal with the port closed, the state of the
// menu items, group boxes and timer, a stop chosen in either event-processing
// step, "&Koniec" and Ctrl+F10, and closing the window during a run.
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "RunScript.h"
#include "ScriptedLink.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

namespace {

struct RunState {
    bool startBajt;
    bool stop;
    bool groupBoxes[4];
    bool timer;

    bool groupsAll(bool enabled) const {
        for (bool box : groupBoxes) {
            if (box != enabled) {
                return false;
            }
        }
        return true;
    }
};

RunState stateOf(const TForm1 *form) {
    return RunState{form->StartBajt->isEnabled(),
                    form->Stop->isEnabled(),
                    {form->GBParametry->isEnabled(), form->GBDaneSt->isEnabled(),
                     form->GBTest->isEnabled(), form->GBBledy->isEnabled()},
                    form->Timer1->isActive()};
}

QList<QLineEdit *> displayFields(const TForm1 *form) {
    return {form->EditLicznik,  form->EditTNad,     form->EditTOdb,   form->EditBledy,
            form->EditStatusOK, form->EditStatusBe, form->EditZlaOdp, form->EditNak,
            form->EditStZmiana, form->EditStatus,   form->EditCzas};
}

std::size_t requestCount() {
    return scripted::callsOf(scripted::Function::RSSequence).size();
}

} // namespace

class RunControl : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

  private slots:
    void init() {
        form = fixture.create();
        scripted::setError(7, "b\xB3\xB9"
                              "d linii"); // Windows-1250 on the wire
    }
    void cleanup() { fixture.destroy(); }

    void refusedWhileThePortIsClosed() {
        for (QLineEdit *field : displayFields(form)) {
            field->setText(QStringLiteral("9"));
        }
        form->setPanelText(0, QStringLiteral("Numer błędu: 4"));
        form->setPanelText(1, QStringLiteral("tekst"));
        form->statusTest().requestStop();
        countSecondsOutsideARun(form, 15);
        const RunState before = stateOf(form);

        ModalBoxes boxes;
        form->StartBajt->trigger();

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Nie zainicjowany port"));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        for (QLineEdit *field : displayFields(form)) {
            QCOMPARE(field->text(), QStringLiteral("0"));
        }
        QVERIFY(form->panelText(0).isEmpty());
        QVERIFY(form->panelText(1).isEmpty());
        QVERIFY(!form->statusTest().stopRequested());
        QCOMPARE(form->statusTest().elapsedSeconds(), 15);
        const RunState after = stateOf(form);
        QCOMPARE(after.startBajt, before.startBajt);
        QCOMPARE(after.stop, before.stop);
        QVERIFY(after.groupsAll(true));
        QCOMPARE(after.timer, false);
        QCOMPARE(requestCount(), std::size_t{0});
    }

    void stateBeforeWhileAndAfterARun() {
        const RunState before = stateOf(form);
        QVERIFY(before.startBajt && before.stop && before.groupsAll(true) && !before.timer);

        QVERIFY(openPortThroughMenu(form));
        RunState during{};
        scripted::queueSequence(statusAnswer(32, [&] {
            during = stateOf(form);
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));

        QVERIFY(!during.startBajt);
        QVERIFY(during.stop);
        QVERIFY(during.groupsAll(false));
        QVERIFY(during.timer);

        const RunState after = stateOf(form);
        QVERIFY(after.startBajt);
        QVERIFY(!after.stop);
        QVERIFY(after.groupsAll(true));
        QVERIFY(!after.timer);

        // F10 after a run is swallowed: the disabled item does nothing.
        form->setPanelText(1, QStringLiteral("zostaje"));
        pressF10(form);
        QCOMPARE(form->panelText(1), QStringLiteral("zostaje"));

        // The run can be started again; it runs until stopped anew.
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(
            statusAnswer(32, [this] { postToNextStep([this] { pressF10(form); }); }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(requestCount(), std::size_t{3});
    }

    // F10 before the first run only empties the panels; the start clears the
    // flag it leaves behind.
    void f10BeforeTheFirstRun() {
        form->setPanelText(0, QStringLiteral("Numer błędu: 3"));
        form->setPanelText(1, QStringLiteral("tekst"));
        pressF10(form);
        QVERIFY(form->statusTest().stopRequested());
        QVERIFY(form->panelText(0).isEmpty());
        QVERIFY(form->panelText(1).isEmpty());

        QVERIFY(openPortThroughMenu(form));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(
            statusAnswer(32, [this] { postToNextStep([this] { pressF10(form); }); }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(requestCount(), std::size_t{2});
    }

    // The posted stop lands in the second step of the same iteration, or in
    // the first step of the next one; which step it reached shows in the
    // number of requests and in the panels.
    void stopInEitherStep_data() {
        QTest::addColumn<bool>("inFirstStep");
        QTest::newRow("second step") << false;
        QTest::newRow("first step") << true;
    }

    void stopInEitherStep() {
        QFETCH(bool, inFirstStep);
        QVERIFY(openPortThroughMenu(form));
        std::size_t requestsWhenStopped = 0;
        const auto stop = [&] {
            requestsWhenStopped = requestCount();
            pressF10(form);
        };
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32, [&] {
            if (inFirstStep) {
                postToStepAfterNext(stop);
            } else {
                postToNextStep(stop);
            }
        }));
        scripted::queueSequence(failedRequest(21));
        QVERIFY(runStatusTest(form));

        QCOMPARE(requestsWhenStopped, std::size_t{2});
        if (inFirstStep) {
            // That iteration still sends, counts and shows its request.
            QCOMPARE(requestCount(), std::size_t{3});
            QCOMPARE(form->EditTOdb->text(), QStringLiteral("1"));
            QCOMPARE(form->EditStatusBe->text(), QStringLiteral("1"));
            QCOMPARE(form->panelText(0), QStringLiteral("Numer błędu: 7"));
            QCOMPARE(form->panelText(1), QStringLiteral("błąd linii"));
        } else {
            QCOMPARE(requestCount(), std::size_t{2});
            QCOMPARE(form->EditTOdb->text(), QStringLiteral("0"));
            QVERIFY(form->panelText(0).isEmpty());
            QVERIFY(form->panelText(1).isEmpty());
        }
        QVERIFY(form->statusTest().stopRequested());
        QVERIFY(!form->Stop->isEnabled());
    }

    void koniecEndsTheRunThenTheProgram_data() {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("menu &Koniec") << false;
        QTest::newRow("Ctrl+F10") << true;
    }

    void koniecEndsTheRunThenTheProgram() {
        QFETCH(bool, byShortcut);
        QVERIFY(openPortThroughMenu(form));
        for (int i = 0; i < 2; ++i) {
            scripted::queueSequence(statusAnswer(32));
        }
        scripted::queueSequence(statusAnswer(32, [&] {
            postToNextStep([&] {
                if (byShortcut) {
                    QTest::keyClick(form, Qt::Key_F10, Qt::ControlModifier);
                } else {
                    form->Koniec->trigger();
                }
            });
        }));
        bool endedOnItsOwn = false;
        RunState afterRun{};
        const int code = runMainLoop([&] {
            endedOnItsOwn = runStatusTest(form);
            afterRun = stateOf(form);
        });
        QVERIFY(endedOnItsOwn);
        QCOMPARE(code, 0); // the main loop ended by the quit request, not the deadline
        QCOMPARE(requestCount(), std::size_t{3});
        QVERIFY(form->statusTest().stopRequested());
        QVERIFY(afterRun.startBajt && !afterRun.stop && afterRun.groupsAll(true) &&
                !afterRun.timer);
        QVERIFY(form->session().portOpened());
        QVERIFY(scripted::callsOf(scripted::Function::UnInitializePort).empty());
    }

    void closingTheWindowLeavesTheRunGoing() {
        QVERIFY(openPortThroughMenu(form));
        bool visibleAfterClose = false;
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32, [&] {
            postToNextStep([&] {
                form->close();
                visibleAfterClose = form->isVisible();
            });
        }));
        for (int i = 0; i < 5; ++i) {
            scripted::queueSequence(failedRequest(21));
        }
        scripted::queueSequence(statusAnswer(36, [&] { postToNextStep([&] { pressF10(form); }); }));
        bool endedOnItsOwn = false;
        const int code = runMainLoop([&] { endedOnItsOwn = runStatusTest(form); });
        QVERIFY(endedOnItsOwn);
        QCOMPARE(code, 0);
        QVERIFY(visibleAfterClose);
        // Every request after the close was still sent and counted.
        QCOMPARE(requestCount(), std::size_t{8});
        QCOMPARE(form->EditTOdb->text(), QStringLiteral("5"));
        QCOMPARE(form->EditStatus->text(), QStringLiteral("36"));
        QVERIFY(form->isVisible());
        QVERIFY(form->StartBajt->isEnabled());
    }

    // A nested "&Zamknij" closes the port; the loop goes on and counts what
    // the library answers, and the panels show its error again.
    void nestedCloseDoesNotStopTheRun() {
        QVERIFY(openPortThroughMenu(form));
        scripted::queueSequence(
            statusAnswer(32, [&] { postToNextStep([&] { form->ZamknijPort->trigger(); }); }));
        scripted::queueSequence(failedRequest(26));
        scripted::queueSequence(
            failedRequest(26, [&] { postToNextStep([&] { pressF10(form); }); }));
        const bool endedOnItsOwn = runStatusTest(form);
        QVERIFY(endedOnItsOwn);
        QVERIFY(!form->session().portOpened());
        QCOMPARE(requestCount(), std::size_t{3});
        QCOMPARE(form->EditBledy->text(), QStringLiteral("2"));
        QCOMPARE(scripted::callsOf(scripted::Function::UnInitializePort).size(), std::size_t{1});
    }

    // An exception out of the run's own request leaves the loop: the run still
    // ends (timer off, controls unlocked, final counts shown) and the error
    // box names it. The window then runs the test again.
    void errorOutOfTheLoopStillEndsTheRun() {
        QVERIFY(openPortThroughMenu(form));
        ModalBoxes boxes;
        scripted::queueSequence(statusAnswer(32, [this] { fireTimer1(form); }));
        scripted::queueSequence(
            failedRequest(21, [] { throw std::runtime_error("Line failed on purpose"); }));
        QVERIFY(runStatusTest(form));

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text, QStringLiteral("Line failed on purpose."));
        const RunState after = stateOf(form);
        QVERIFY(after.startBajt);
        QVERIFY(!after.stop);
        QVERIFY(after.groupsAll(true));
        QVERIFY(!after.timer);
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("1"));
        QCOMPARE(form->EditStatus->text(), QStringLiteral("32"));

        scripted::queueSequence(
            statusAnswer(36, [this] { postToNextStep([this] { pressF10(form); }); }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(form->EditStatus->text(), QStringLiteral("36"));
        QCOMPARE(boxes.count(), 1);
    }

    // A nested command that throws, from a toolbar button or a menu item:
    // its error box is shown inside the run, and once it is closed the run
    // goes on sending requests until F10.
    void errorOfANestedCommandLeavesTheRunGoing_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("toolbar button") << QStringLiteral("SBRaport");
        QTest::newRow("menu item") << QStringLiteral("Raportdobowy1");
    }

    void errorOfANestedCommandLeavesTheRunGoing() {
        QFETCH(QString, control);
        QVERIFY(openPortThroughMenu(form));
        ModalBoxes boxes;
        scripted::queueSequence(statusAnswer(32, [&] {
            postToNextStep([&] {
                if (auto *item = form->findChild<QAction *>(control)) {
                    item->trigger();
                } else {
                    form->findChild<QToolButton *>(control)->click();
                }
            });
        }));
        // The daily report's sequence.
        scripted::queueSequence(
            failedRequest(0, [] { throw std::runtime_error("Report failed on purpose"); }));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(
            statusAnswer(32, [this] { postToNextStep([this] { pressF10(form); }); }));
        QVERIFY(runStatusTest(form));

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Report failed on purpose."));
        QCOMPARE(requestCount(), std::size_t{4});
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("3"));
        QVERIFY(!form->Timer1->isActive());
        QVERIFY(form->StartBajt->isEnabled());
    }
};

QTEST_MAIN(RunControl)
#include "tst_run_control.moc"
