// Ending the program: "&Koniec" and closing the window post a quit request;
// the main loop stops once control is back in it, nested event processing only
// records the mark, and a box shown after the mark is taken down at once. The
// window stays visible and the port stays open.
#include "FormFixture.h"
#include "ScriptedLink.h"

#include "ui/InformationBox.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

class ProgramEnd : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

  private slots:
    void init() { form = fixture.create(); }
    void cleanup() { fixture.destroy(); }

    void koniecEndsTheMainLoopWithThePortOpen() {
        form->InicjujPort->trigger();
        QVERIFY(form->session().portOpened());
        scripted::clearCalls();
        const int code = runMainLoop([this] { form->Koniec->trigger(); });
        QCOMPARE(code, 0);
        QVERIFY(form->statusTest().stopRequested());
        QVERIFY(form->isVisible());
        QVERIFY(form->session().portOpened());
        QVERIFY(scripted::calls().empty()); // no UnInitializePort on the way out
    }

    void closingTheWindowOnlyAsksToEnd() {
        bool visibleAfterClose = false;
        const int code = runMainLoop([&] {
            form->close();
            visibleAfterClose = form->isVisible();
        });
        QCOMPARE(code, 0);
        QVERIFY(visibleAfterClose);
        QVERIFY(form->isVisible());
        QVERIFY(!form->statusTest().stopRequested());
        QVERIFY(scripted::calls().empty());
    }

    // A handler that processes events in a loop of its own, as the status-byte
    // test does: the quit request taken there ends nothing until it returns.
    void nestedProcessingOnlyRecordsTheMark_data() {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("close") << true;
        QTest::newRow("Koniec") << false;
    }

    void nestedProcessingOnlyRecordsTheMark() {
        QFETCH(bool, byClosing);
        int rounds = 0;
        bool visibleThroughout = true;
        bool returnedBeforeTheLoop = true;
        QTimer::singleShot(200, qApp, [&] { returnedBeforeTheLoop = false; });
        const int code = runMainLoop([&] {
            if (byClosing) {
                form->close();
            } else {
                form->Koniec->trigger();
            }
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 400) {
                QCoreApplication::processEvents();
                visibleThroughout = visibleThroughout && form->isVisible();
                ++rounds;
            }
        });
        QCOMPARE(code, 0);
        QVERIFY(visibleThroughout);
        QVERIFY(rounds > 1);
        // Timers were still delivered to the nested loop after the mark.
        QVERIFY(!returnedBeforeTheLoop);
        QCOMPARE(form->statusTest().stopRequested(), !byClosing);
    }

    void informationBoxAfterTheMarkIsTakenDownAtOnce() {
        bool operatorNeeded = false;
        bool boxReturned = false;
        const int code = runMainLoop([&] {
            form->close();
            QCoreApplication::processEvents(); // the mark is taken here
            // Should the box wait for the operator, close it and note that.
            QTimer rescue;
            rescue.setSingleShot(true);
            QObject::connect(&rescue, &QTimer::timeout, [&] {
                operatorNeeded = true;
                if (QWidget *box = QApplication::activeModalWidget()) {
                    box->close();
                }
            });
            rescue.start(3000);
            showInformation(QStringLiteral("Nie zainicjowany port"));
            boxReturned = true;
        });
        QCOMPARE(code, 0);
        QVERIFY(boxReturned);
        QVERIFY(!operatorNeeded);
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(ProgramEnd)
#include "tst_program_end.moc"
