// What a run of the status-byte test counts and shows, on the real window with
// the scripted library: the kinds of result, the status watch, the refresh of
// the request and positive counts through the timer, the seconds, the run's
// own blocks, and a message box of a nested command that the run waits behind.
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "RunScript.h"
#include "ScriptedLink.h"

#include "ui/TForm1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

std::vector<scripted::Call> requests() {
    return scripted::callsOf(scripted::Function::RSSequence);
}

} // namespace

class Counting : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

    // Stops the run in the second step of the iteration whose request runs this.
    std::function<void()> stopAfterThisRequest() {
        return [this] { postToNextStep([this] { pressF10(form); }); };
    }

  private slots:
    void init() {
        form = fixture.create();
        QVERIFY(openPortThroughMenu(form));
    }
    void cleanup() { fixture.destroy(); }

    void requestsAndErrorReports() {
        scripted::setError(-3, "");
        QString panelAfterFirst;
        scripted::SequenceStep first = statusAnswer(32);
        first.scribbleOnParams.assign(scripted::Block{}.size(), 0xEE);
        scripted::queueSequence(first);
        scripted::queueSequence(statusAnswer(32, [&] {
            panelAfterFirst = form->panelText(0);
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));

        const auto sent = requests();
        QCOMPARE(sent.size(), std::size_t{2});
        for (const scripted::Call &call : sent) {
            QCOMPARE(call.args, (std::vector<std::int32_t>{91, 2, 0}));
            // All 256 bytes zero, also after the first call scribbled over them.
            QCOMPARE(call.params, scripted::Block{});
        }
        // The library's last error is asked for after every request.
        std::vector<scripted::Function> order;
        for (const scripted::Call &call : scripted::calls()) {
            order.push_back(call.function);
        }
        using F = scripted::Function;
        QCOMPARE(order, (std::vector<F>{F::InitializePort, F::RSSequence, F::IsError, F::RSSequence,
                                        F::IsError}));
        QCOMPARE(panelAfterFirst, QStringLiteral("Numer błędu: -3"));
    }

    // The answer block is the run's own and is never cleared between requests.
    void answerBlockIsNeverCleared() {
        scripted::queueSequence(scripted::SequenceStep{0, {32, 0xAB, 0xCD}, {}});
        scripted::queueSequence(failedRequest(21));
        scripted::queueSequence(statusAnswer(36, stopAfterThisRequest()));
        QVERIFY(runStatusTest(form));
        const auto sent = requests();
        QCOMPARE(sent.size(), std::size_t{3});
        QCOMPARE(sent[1].answerBefore[0], 32);
        QCOMPARE(sent[1].answerBefore[1], 0xAB);
        QCOMPARE(sent[2].answerBefore[2], 0xCD);
    }

    void sharedBlocksAreLeftAlone() {
        form->session().exchange().paramBuffer.fill(0x5A);
        form->session().exchange().answerBuffer.fill(0xA5);
        form->session().exchange().lastResult = 99;
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(failedRequest(24));
        scripted::queueSequence(statusAnswer(44, stopAfterThisRequest()));
        QVERIFY(runStatusTest(form));
        Block params;
        params.fill(0x5A);
        Block answer;
        answer.fill(0xA5);
        QVERIFY(form->session().exchange().paramBuffer == params);
        QVERIFY(form->session().exchange().answerBuffer == answer);
        QCOMPARE(form->session().exchange().lastResult, 99);
        for (const scripted::Call &call : requests()) {
            QCOMPARE(call.params, scripted::Block{});
        }
    }

    void resultKinds_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("field");
        QTest::newRow("20 transmit time-out") << 20 << "EditTNad";
        QTest::newRow("21 receive time-out") << 21 << "EditTOdb";
        QTest::newRow("23 wrong answer") << 23 << "EditZlaOdp";
        QTest::newRow("24 NAK") << 24 << "EditNak";
        QTest::newRow("1 other") << 1 << "EditBledy";
        QTest::newRow("19 other") << 19 << "EditBledy";
        QTest::newRow("22 other") << 22 << "EditBledy";
        QTest::newRow("25 other") << 25 << "EditBledy";
        QTest::newRow("255 other") << 255 << "EditBledy";
        // Only the low byte of the library's result counts.
        QTest::newRow("0x114 is 20") << 0x114 << "EditTNad";
        QTest::newRow("0x100 is success") << 0x100 << "";
    }

    void resultKinds() {
        QFETCH(int, result);
        QFETCH(QString, field);
        QString kindAfterFirst, negativeAfterFirst;
        scripted::queueSequence(failedRequest(result));
        scripted::queueSequence(failedRequest(result, [&] {
            if (!field.isEmpty()) {
                kindAfterFirst = form->findChild<QLineEdit *>(field)->text();
            }
            negativeAfterFirst = form->EditStatusBe->text();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));

        const QStringList negativeFields = {QStringLiteral("EditTNad"), QStringLiteral("EditTOdb"),
                                            QStringLiteral("EditZlaOdp"), QStringLiteral("EditNak"),
                                            QStringLiteral("EditBledy")};
        for (const QString &name : negativeFields) {
            const QString expected = name == field ? QStringLiteral("2") : QStringLiteral("0");
            QCOMPARE(form->findChild<QLineEdit *>(name)->text(), expected);
        }
        if (field.isEmpty()) {
            QCOMPARE(negativeAfterFirst, QStringLiteral("0"));
            QCOMPARE(form->EditStatusBe->text(), QStringLiteral("0"));
            return;
        }
        // Written at once, on every occurrence, whatever the timer did.
        QCOMPARE(kindAfterFirst, QStringLiteral("1"));
        QCOMPARE(negativeAfterFirst, QStringLiteral("1"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("2"));
        // A failure touches neither the status nor the positive count.
        QCOMPARE(form->EditStatus->text(), QStringLiteral("0"));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("0"));
        QCOMPARE(form->EditStatusOK->text(), QStringLiteral("0"));
        // The end of the run shows the request count.
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("2"));
    }

    // Statuses 32, 32, a failure, 36, 32: "32" shown first and not counted as a
    // change; then every difference from the latest positive status counts.
    void statusWatch() {
        QStringList shown;
        const auto record = [&] {
            shown << form->EditStatus->text() + QLatin1Char('/') + form->EditStZmiana->text();
        };
        scripted::queueSequence(failedRequest(23));
        scripted::queueSequence(statusAnswer(32, record));
        scripted::queueSequence(statusAnswer(32, record));
        scripted::queueSequence(failedRequest(21, record));
        scripted::queueSequence(statusAnswer(36, record));
        scripted::queueSequence(statusAnswer(32, [&] {
            record();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));
        record();
        QCOMPARE(shown, (QStringList{"0/0", "32/0", "32/0", "32/0", "36/1", "32/2"}));
    }

    // The first status is shown even when it equals the watch's start value 0
    // or differs from it; neither counts as a change.
    void firstStatusIsShownNotCounted_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("0") << 0;
        QTest::newRow("40") << 40;
        QTest::newRow("255") << 255;
    }

    void firstStatusIsShownNotCounted() {
        QFETCH(int, status);
        form->EditStatus->setText(QStringLiteral("x")); // CzyscPola sets "0" first
        scripted::queueSequence(
            statusAnswer(static_cast<std::uint8_t>(status), stopAfterThisRequest()));
        QVERIFY(runStatusTest(form));
        QCOMPARE(form->EditStatus->text(), QString::number(status));
        QCOMPARE(form->EditStZmiana->text(), QStringLiteral("0"));
    }

    // With only positive results, the request and positive counts are written
    // once per timer event, in the first iteration after it.
    void refreshWhilePositive() {
        QString licznikBeforeTimer, okBeforeTimer;
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32, [&] {
            licznikBeforeTimer = form->EditLicznik->text();
            okBeforeTimer = form->EditStatusOK->text();
            fireTimer1(form);
        }));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32));
        QString licznikBeforeStop, okBeforeStop;
        scripted::queueSequence(statusAnswer(32, [&] {
            licznikBeforeStop = form->EditLicznik->text();
            okBeforeStop = form->EditStatusOK->text();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(licznikBeforeTimer, QStringLiteral("0"));
        QCOMPARE(okBeforeTimer, QStringLiteral("0"));
        QCOMPARE(licznikBeforeStop, QStringLiteral("4"));
        QCOMPARE(okBeforeStop, QStringLiteral("4"));
        // The end of the run shows the final counts.
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("6"));
        QCOMPARE(form->EditStatusOK->text(), QStringLiteral("6"));
        QVERIFY(!form->statusTest().refreshPending());
    }

    // After a timer event, failures write the request count in every
    // iteration, up to the first positive result.
    void refreshThroughFailures() {
        QStringList licznik;
        const auto record = [&] {
            licznik << form->EditLicznik->text() + QLatin1Char('/') + form->EditStatusOK->text();
        };
        scripted::queueSequence(statusAnswer(32, [&] { fireTimer1(form); }));
        scripted::queueSequence(failedRequest(21, record));
        scripted::queueSequence(failedRequest(21, record));
        scripted::queueSequence(statusAnswer(32, record));
        scripted::queueSequence(statusAnswer(32, record));
        scripted::queueSequence(failedRequest(21, [&] {
            record();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));
        record();
        // The last entry is the stopped screen, with the final counts.
        QCOMPARE(licznik, (QStringList{"0/0", "2/0", "3/0", "4/2", "4/2", "6/3"}));
        QCOMPARE(form->EditTOdb->text(), QStringLiteral("3"));
    }

    // The tick outlives a run: the first iteration of the next run writes
    // both counts when it ends positive.
    void refreshCarriesOverToTheNextRun() {
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(failedRequest(21, [&] {
            fireTimer1(form);
            postToStepAfterNext([this] { pressF10(form); });
        }));
        scripted::queueSequence(failedRequest(21));
        QVERIFY(runStatusTest(form));
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("3"));
        QCOMPARE(form->EditCzas->text(), QStringLiteral("5"));
        QVERIFY(form->statusTest().refreshPending());

        QString licznikAfterFirst, okAfterFirst;
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32, [&] {
            licznikAfterFirst = form->EditLicznik->text();
            okAfterFirst = form->EditStatusOK->text();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(licznikAfterFirst, QStringLiteral("1"));
        QCOMPARE(okAfterFirst, QStringLiteral("1"));
        QVERIFY(!form->statusTest().refreshPending());
        // Everything else started again from zero.
        QCOMPARE(form->EditTOdb->text(), QStringLiteral("0"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("0"));
        QCOMPARE(form->EditCzas->text(), QStringLiteral("0"));
        QCOMPARE(form->statusTest().elapsedSeconds(), 0);
    }

    void secondsAtEachTimerEvent() {
        QStringList czas;
        const auto recordAndFire = [&] {
            czas << form->EditCzas->text();
            fireTimer1(form);
        };
        countSecondsOutsideARun(form, 40); // a start sets it to 0 once the port test passed
        scripted::queueSequence(statusAnswer(32, recordAndFire));
        scripted::queueSequence(statusAnswer(32, recordAndFire));
        scripted::queueSequence(statusAnswer(32, [&] {
            czas << form->EditCzas->text();
            postToNextStep([this] { pressF10(form); });
        }));
        QVERIFY(runStatusTest(form));
        QCOMPARE(czas, (QStringList{"0", "5", "10"}));
        QCOMPARE(form->statusTest().elapsedSeconds(), 10);
        QCOMPARE(form->EditCzas->text(), QStringLiteral("10"));
    }

    // The interval is read at every event, in milliseconds, and rounded to
    // whole seconds with halves going to the even neighbour.
    void timerIntervalRounding_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("added");
        QTest::newRow("5000") << 5000 << 5;
        QTest::newRow("500 half down to 0") << 500 << 0;
        QTest::newRow("1500 half up to 2") << 1500 << 2;
        QTest::newRow("2500 half down to 2") << 2500 << 2;
        QTest::newRow("2501") << 2501 << 3;
        QTest::newRow("499") << 499 << 0;
    }

    void timerIntervalRounding() {
        QFETCH(int, interval);
        QFETCH(int, added);
        countSecondsOutsideARun(form, 7);
        form->Timer1->setInterval(interval);
        form->Timer1Timer(form->Timer1);
        QCOMPARE(form->statusTest().elapsedSeconds(), 7 + added);
        QCOMPARE(form->EditCzas->text(), QString::number(7 + added));
        QVERIFY(form->statusTest().refreshPending());
    }

    // A nested printer command clears the fields while the run's counters go
    // on: the next failure of a kind shows that kind's full count, and the
    // next positive answer shows the status and the change count again,
    // though the status has not changed.
    void nestedCommandResetsTheFields() {
        QString timeoutsDuringCommand, statusDuringCommand, statusAfter, changesAfter;
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(36));
        scripted::queueSequence(
            failedRequest(21, [&] { postToNextStep([&] { form->SBRaport->click(); }); }));
        // The daily report's own sequence, sent between two status requests.
        scripted::queueSequence(scripted::SequenceStep{0, {}, [&] {
                                                           timeoutsDuringCommand =
                                                               form->EditTOdb->text();
                                                           statusDuringCommand =
                                                               form->EditStatus->text();
                                                       }});
        scripted::queueSequence(statusAnswer(36));
        scripted::queueSequence(failedRequest(21, [&] {
            statusAfter = form->EditStatus->text();
            changesAfter = form->EditStZmiana->text();
            postToNextStep([this] { pressF10(form); });
        }));
        ModalBoxes boxes;
        QVERIFY(runStatusTest(form));

        QCOMPARE(boxes.count(), 0);
        const auto sent = requests();
        QCOMPARE(sent.size(), std::size_t{6});
        QCOMPARE(sent[3].args, (std::vector<std::int32_t>{37, 1, 0}));
        QCOMPARE(timeoutsDuringCommand, QStringLiteral("0"));
        QCOMPARE(statusDuringCommand, QStringLiteral("0"));
        QCOMPARE(statusAfter, QStringLiteral("36"));
        QCOMPARE(changesAfter, QStringLiteral("1"));
        QCOMPARE(form->EditTOdb->text(), QStringLiteral("2"));
        QCOMPARE(form->EditStatusBe->text(), QStringLiteral("2"));
        // The status request's blocks are the run's own; the command's are shared.
        for (std::size_t i : {0, 1, 2, 4, 5}) {
            QCOMPARE(sent[i].args, (std::vector<std::int32_t>{91, 2, 0}));
        }
    }

    // A nested command clears the fields and the run is stopped before another
    // positive answer: the stopped screen shows the last status received
    // beside the change count, or "0" beside "0" when none came.
    void stopAfterANestedClearShowsTheLastStatus_data() {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("changes");
        QTest::newRow("two statuses, one change") << QList<int>{32, 36} << "36"
                                                  << "1";
        QTest::newRow("one status") << QList<int>{33} << "33"
                                    << "0";
        QTest::newRow("no status") << QList<int>{} << "0"
                                   << "0";
    }

    void stopAfterANestedClearShowsTheLastStatus() {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, status);
        QFETCH(QString, changes);
        for (int s : statuses) {
            scripted::queueSequence(statusAnswer(static_cast<std::uint8_t>(s)));
        }
        scripted::queueSequence(
            failedRequest(21, [&] { postToNextStep([&] { form->SBRaport->click(); }); }));
        scripted::queueSequence(scripted::SequenceStep{0, {}, {}}); // the daily report's own
        scripted::queueSequence(failedRequest(21, stopAfterThisRequest()));
        ModalBoxes boxes;
        QVERIFY(runStatusTest(form));

        QCOMPARE(requests().size(), static_cast<std::size_t>(statuses.size() + 3));
        QCOMPARE(form->EditStatus->text(), status);
        QCOMPARE(form->EditStZmiana->text(), changes);
        QCOMPARE(form->EditTOdb->text(), QStringLiteral("2"));
    }

    // Failed requests leave the status watch alone, even when the library
    // wrote something into the answer block on its way to the failure.
    void failedRequestsDoNotFeedTheStatusWatch() {
        QStringList shown;
        const auto record = [&] {
            shown << form->EditStatus->text() + QLatin1Char('/') + form->EditStZmiana->text();
        };
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(scripted::SequenceStep{21, {36}, record});
        scripted::queueSequence(scripted::SequenceStep{24, {40}, record});
        scripted::queueSequence(scripted::SequenceStep{23, {}, record});
        scripted::queueSequence(statusAnswer(32, record));
        scripted::queueSequence(statusAnswer(36, record));
        scripted::queueSequence(scripted::SequenceStep{20, {32}, [&] {
                                                           record();
                                                           postToNextStep(
                                                               [this] { pressF10(form); });
                                                       }});
        QVERIFY(runStatusTest(form));
        record();
        QCOMPARE(shown, (QStringList{"32/0", "32/0", "32/0", "32/0", "32/0", "36/1", "36/1"}));
    }

    // A stopped run shows its final counts in every counter field, however
    // long ago the last timer event was: nr testu = pozytywnych + negatywnych.
    void stoppedRunShowsTheFinalCounts() {
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(36, [&] { fireTimer1(form); }));
        scripted::queueSequence(statusAnswer(36));
        scripted::queueSequence(failedRequest(20));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(failedRequest(24, stopAfterThisRequest()));
        QVERIFY(runStatusTest(form));
        const QStringList shown = {
            form->EditLicznik->text(), form->EditStatusOK->text(), form->EditStatusBe->text(),
            form->EditTNad->text(),    form->EditTOdb->text(),     form->EditZlaOdp->text(),
            form->EditNak->text(),     form->EditBledy->text(),    form->EditStZmiana->text()};
        QCOMPARE(shown, (QStringList{"6", "4", "2", "1", "0", "0", "1", "0", "2"}));
    }

    // Timer events that fall due while a request blocks arrive as one; the
    // seconds still show every whole interval that has passed. (The interval
    // is shortened to one second so that the test does not wait long.)
    void secondsKeepUpWithABlockedRequest() {
        form->Timer1->setInterval(1000);
        QElapsedTimer clock;
        qint64 elapsedAtStop = 0;
        scripted::queueSequence(statusAnswer(32, [&] {
            clock.start();
            QThread::msleep(2600);
            postToNextStep([&] {
                elapsedAtStop = clock.elapsed();
                pressF10(form);
            });
        }));
        QVERIFY(runStatusTest(form));
        const int seconds = form->EditCzas->text().toInt();
        QVERIFY2(seconds >= 2, qPrintable(form->EditCzas->text()));
        QVERIFY2(seconds <= elapsedAtStop / 1000 + 1, qPrintable(form->EditCzas->text()));
        QCOMPARE(form->statusTest().elapsedSeconds(), seconds);
    }

    // A box opened by a nested command holds the run: no request is sent
    // while it is open, but timer events are still handled behind it.
    void runWaitsBehindANestedBox() {
        // The conversion error of a nested open is a box the run must wait behind.
        form->ETime->setText(QStringLiteral("x"));
        std::size_t requestsWhenOpened = 0, requestsWhileOpen = 0;
        QString czasWhileOpen;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || requestsWhenOpened) {
                return;
            }
            requestsWhenOpened = requests().size();
            fireTimer1(form);
            // Taken down later by the box's own event loop.
            QTimer::singleShot(100, box, [&, box] {
                requestsWhileOpen = requests().size();
                czasWhileOpen = form->EditCzas->text();
                box->button(QMessageBox::Ok)->click();
            });
        });
        watcher.start();
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(
            statusAnswer(32, [&] { postToNextStep([&] { form->InicjujPort->trigger(); }); }));
        scripted::queueSequence(statusAnswer(32));
        scripted::queueSequence(statusAnswer(32, stopAfterThisRequest()));
        QVERIFY(runStatusTest(form));

        QCOMPARE(requestsWhenOpened, std::size_t{2});
        QCOMPARE(requestsWhileOpen, std::size_t{2});
        QCOMPARE(czasWhileOpen, QStringLiteral("5"));
        // Once the box was closed the run went on.
        QCOMPARE(requests().size(), std::size_t{4});
    }
};

QTEST_MAIN(Counting)
#include "tst_counting.moc"
