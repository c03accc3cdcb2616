// The counting rules of the status-byte test without a window: the test
// reports to a view that records every report, its requests go to the
// scripted library, nested events are posted into the run's own
// event-processing steps, and the run's clock is one the test sets.
//
// A script is one token per status request, runs separated by "|":
//   <result>[/<answer byte 0>][@<ms on the run's clock>][flags]
// "@" is where the clock stands, counted from the run's start, while that
// request blocks. The flags are events handled in the event-processing step
// right after the request, in their order: t a timer event, c a nested
// printer command's clearing of the fields, s a stop. The record holds "|"
// for every request, then the reports in their order.
#include "ScriptedLink.h"

#include "session/PrinterSession.h"
#include "session/SessionWindow.h"
#include "statustest/StatusByteTest.h"
#include "statustest/StatusTestView.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace {

QString fieldName(StatusCounter counter) {
    switch (counter) {
    case StatusCounter::TestCount:
        return QStringLiteral("Licznik");
    case StatusCounter::PositiveCount:
        return QStringLiteral("StatusOK");
    case StatusCounter::NegativeCount:
        return QStringLiteral("StatusBe");
    case StatusCounter::TransmitTimeoutCount:
        return QStringLiteral("TNad");
    case StatusCounter::ReceiveTimeoutCount:
        return QStringLiteral("TOdb");
    case StatusCounter::BadAnswerCount:
        return QStringLiteral("ZlaOdp");
    case StatusCounter::NakCount:
        return QStringLiteral("Nak");
    case StatusCounter::OtherErrorCount:
        return QStringLiteral("Bledy");
    case StatusCounter::StatusChangeCount:
        return QStringLiteral("StZmiana");
    }
    return QStringLiteral("?");
}

// The window as the test sees it: every report recorded in order. Clearing
// the fields tells the test, as the window's CzyscPola does.
class RecordingView final : public StatusTestView, public SessionWindow {
  public:
    QStringList record;
    QStringList boxes;
    int errorReports = 0;
    int intervalMs = 5000;
    StatusByteTest *test = nullptr;

    void showCount(StatusCounter counter, std::int32_t count) override {
        record << fieldName(counter) + QLatin1Char('=') + QString::number(count);
    }
    void showStatus(std::uint8_t status) override {
        record << QStringLiteral("Status=") + QString::number(status);
    }
    void showElapsedSeconds(std::int32_t seconds) override {
        record << QStringLiteral("Czas=") + QString::number(seconds);
    }
    void showRunActive(bool active) override {
        record << (active ? QStringLiteral("run on") : QStringLiteral("run off"));
    }
    void startTimer() override { record << QStringLiteral("timer on"); }
    void stopTimer() override { record << QStringLiteral("timer off"); }
    int timerIntervalMs() const override { return intervalMs; }

    void clearFields() override {
        record << QStringLiteral("clear");
        test->noteFieldsCleared();
    }
    void showErrorStatus(const QString &, const QString &) override { ++errorReports; }
    void showInformation(const QString &text) override { boxes << text; }
};

// The record with only the entries named, and "|" for each request; without
// what each run's end shows, from "timer off" to "run off".
QString only(const QStringList &record, const QStringList &names) {
    QStringList kept;
    bool inEnd = false;
    for (const QString &entry : record) {
        if (inEnd || entry == QLatin1String("timer off")) {
            inEnd = entry != QLatin1String("run off");
            continue;
        }
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (entry == QLatin1String("|") || names.contains(name)) {
            kept << entry;
        }
    }
    return kept.join(QLatin1Char(' '));
}

void postToNextStep(std::function<void()> action) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action),
                              Qt::QueuedConnection);
}

// An arbitrary origin: the rules use only differences on the clock.
constexpr std::int64_t kClockOrigin = 7'000'000'000;

} // namespace

class CountingRules : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingView> view;
    std::unique_ptr<PrinterSession> session;
    std::unique_ptr<StatusByteTest> test;
    std::int64_t clockMs = kClockOrigin;

    // Queues the script's requests and runs it, one run per "|"-separated
    // part. False when a run had to be stopped by the watchdog.
    bool play(const QString &script) {
        static const QRegularExpression token(
            QStringLiteral(R"(^(\d+)(?:/(\d+))?(?:@(\d+))?([tcs]*)$)"));
        for (const QString &part : script.split(QLatin1Char('|'))) {
            // Where the clock stood at the run's start.
            const auto runStart = std::make_shared<std::int64_t>(clockMs);
            for (const QString &text : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch m = token.match(text);
                if (!m.hasMatch()) {
                    qWarning("bad script token %s", qPrintable(text));
                    return false;
                }
                scripted::SequenceStep step;
                step.result = m.captured(1).toInt();
                if (m.hasCaptured(2)) {
                    step.answer = {static_cast<unsigned char>(m.captured(2).toInt())};
                }
                const bool setsClock = m.hasCaptured(3);
                const std::int64_t at = m.captured(3).toLongLong();
                const QString flags = m.captured(4);
                step.during = [this, setsClock, at, flags, runStart] {
                    view->record << QStringLiteral("|");
                    if (setsClock) {
                        clockMs = *runStart + at;
                    }
                    for (QChar flag : flags) {
                        postToNextStep(eventOf(flag));
                    }
                };
                scripted::queueSequence(std::move(step));
            }
            bool watchdogFired = false;
            QTimer watchdog;
            watchdog.setSingleShot(true);
            QObject::connect(&watchdog, &QTimer::timeout, [&] {
                watchdogFired = true;
                test->requestStop();
            });
            watchdog.start(10000);
            *runStart = clockMs;
            test->run();
            if (watchdogFired) {
                return false;
            }
        }
        return true;
    }

    std::function<void()> eventOf(QChar flag) {
        switch (flag.toLatin1()) {
        case 't':
            return [this] { test->countInterval(); };
        case 'c':
            return [this] { view->clearFields(); };
        default:
            return [this] { test->requestStop(); };
        }
    }

    void openPort() { QVERIFY(session->openPort(PortParameters{2, 9600, 1})); }

  private slots:
    void init() {
        scripted::reset();
        clockMs = kClockOrigin;
        view = std::make_unique<RecordingView>();
        session = std::make_unique<PrinterSession>(*view);
        test = std::make_unique<StatusByteTest>(*session, *view, *view, [this] { return clockMs; });
        view->test = test.get();
        openPort();
    }
    void cleanup() {
        test.reset();
        session.reset();
        view.reset();
    }

    // The request count and the positive count are written only while a
    // timer event is pending: the request count in every iteration from the
    // event up to and including the first positive result, which also writes
    // the positive count and ends the refresh.
    void refreshRule_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("written");
        QTest::newRow("no timer event: nothing") << "0/32 0/32 21 0/32s"
                                                 << "run on | | | |";
        QTest::newRow("positive after an event: both once")
            << "0/32 0/32t 0/32 0/32 0/32s"
            << "run on | | | Licznik=3 StatusOK=3 | |";
        QTest::newRow("failures after an event: the request count each time")
            << "0/32t 21 20 0/32 21s"
            << "run on | | Licznik=2 | Licznik=3 | Licznik=4 StatusOK=2 |";
        QTest::newRow("two events in one step: one refresh") << "0/32tt 0/32 0/32s"
                                                             << "run on | | Licznik=2 StatusOK=2 |";
        QTest::newRow("a new event while failures go on: nothing more")
            << "0/32t 24t 24 0/32 0/32s"
            << "run on | | Licznik=2 | Licznik=3 | Licznik=4 StatusOK=2 |";
        QTest::newRow("pending at a run's end: the next run's first request")
            << "0/32 21ts | 0/32 0/32s"
            << "run on | | run on | Licznik=1 StatusOK=1 |";
        QTest::newRow("refreshed before a run's end: nothing carried")
            << "0/32t 0/32s | 0/32 0/32s"
            << "run on | | Licznik=2 StatusOK=2 run on | |";
    }

    void refreshRule() {
        QFETCH(QString, script);
        QFETCH(QString, written);
        QVERIFY(play(script));
        QCOMPARE(only(view->record, {"run on", "Licznik", "StatusOK"}), written);
    }

    // The first status of a run is shown and not counted; after it every
    // difference from the latest positive status is counted and shown.
    // Failures never feed the watch, whatever the library left in the block.
    void statusWatch_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("written");
        QTest::newRow("first status shown, not counted") << "0/40 0/40s"
                                                         << "| Status=40 |";
        QTest::newRow("first status 0, the watch's start value") << "0/0 0/0s"
                                                                 << "| Status=0 |";
        QTest::newRow("32 32 failure 36 32")
            << "0/32 0/32 21 0/36 0/32s"
            << "| Status=32 | | | StZmiana=1 Status=36 | StZmiana=2 Status=32";
        QTest::newRow("failures with bytes in the answer block")
            << "0/32 21/36 24/40 0/32 0/36s"
            << "| Status=32 | | | | StZmiana=1 Status=36";
        QTest::newRow("first result a failure") << "23 0/32 0/33s"
                                                << "| | Status=32 | StZmiana=1 Status=33";
        QTest::newRow("back and forth") << "0/1 0/2 0/1 0/1 0/2s"
                                        << "| Status=1 | StZmiana=1 Status=2 | StZmiana=2 "
                                           "Status=1 | | StZmiana=3 Status=2";
    }

    void statusWatch() {
        QFETCH(QString, script);
        QFETCH(QString, written);
        QVERIFY(play(script));
        QCOMPARE(only(view->record, {"Status", "StZmiana"}), written);
    }

    // A nested command's clearing sets every field to "0" while the run's
    // counts go on: a failure shows its kind's full count, and the next
    // positive result shows the status and the change count again, changed
    // or not. The start's own clearing is not such a clearing.
    void redisplayAfterANestedClear_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("written");
        QTest::newRow("the start's own clearing: shown once") << "0/32 0/32s"
                                                              << "clear | Status=32 |";
        QTest::newRow("same status after the clearing: shown again")
            << "0/32 0/36c 0/36 0/36s"
            << "clear | Status=32 | StZmiana=1 Status=36 clear | Status=36 StZmiana=1 |";
        QTest::newRow("changed status after the clearing")
            << "0/32c 0/36s"
            << "clear | Status=32 clear | StZmiana=1 Status=36 Status=36 StZmiana=1";
        QTest::newRow("failures after the clearing: full counts, the status waits")
            << "21 21c 21 0/32s"
            << "clear | TOdb=1 StatusBe=1 | TOdb=2 StatusBe=2 clear | TOdb=3 StatusBe=3 | "
               "Status=32 Status=32 StZmiana=0";
        QTest::newRow("two clearings: one redisplay")
            << "0/32cc 0/32 0/32s"
            << "clear | Status=32 clear clear | Status=32 StZmiana=0 |";
        QTest::newRow("clearing before the first status")
            << "21c 0/32s"
            << "clear | TOdb=1 StatusBe=1 clear | Status=32 Status=32 StZmiana=0";
    }

    void redisplayAfterANestedClear() {
        QFETCH(QString, script);
        QFETCH(QString, written);
        QVERIFY(play(script));
        QCOMPARE(only(view->record, {"clear", "Status", "StZmiana", "TOdb", "StatusBe"}), written);
    }

    // The seconds grow by the interval, in whole seconds rounded half to
    // even, at every timer event; a run's clock lifts them to the whole
    // intervals that have passed since the start, when timer events were
    // merged behind a blocked request. They never grow by less than one step.
    void elapsedSecondsRule_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("on the beat") << 5000 << "0@5000t 0@10000t 0@15000ts"
                                     << "clear | Czas=5 | Czas=10 | Czas=15";
        QTest::newRow("events merged behind a request") << 5000 << "0@12600t 0@15000ts"
                                                        << "clear | Czas=10 | Czas=15";
        QTest::newRow("an event before the clock's interval") << 5000 << "0@100t 0@200ts"
                                                              << "clear | Czas=5 | Czas=10";
        QTest::newRow("just short of the next interval") << 5000 << "0@14999t 0@15000ts"
                                                         << "clear | Czas=10 | Czas=15";
        QTest::newRow("two events in one step") << 5000 << "0@5000tt 0@5001ts"
                                                << "clear | Czas=5 Czas=10 | Czas=15";
        QTest::newRow("1500 ms: 2 s a step") << 1500 << "0@4600t 0@4700ts"
                                             << "clear | Czas=6 | Czas=8";
        QTest::newRow("2500 ms: 2 s a step") << 2500 << "0@7600t 0@7700ts"
                                             << "clear | Czas=6 | Czas=8";
        QTest::newRow("2501 ms: 3 s a step") << 2501 << "0@2501t 0@9000ts"
                                             << "clear | Czas=3 | Czas=9";
        QTest::newRow("500 ms: no step") << 500 << "0@9000t 0@9500ts"
                                         << "clear | Czas=0 | Czas=0";
        QTest::newRow("a nested clearing between") << 5000 << "0@5000tc 0@10000ts"
                                                   << "clear | Czas=5 clear | Czas=10";
        QTest::newRow("every run from 0") << 5000 << "0@20000ts | 0@5000ts"
                                          << "clear | Czas=20 clear | Czas=5";
    }

    void elapsedSecondsRule() {
        QFETCH(int, interval);
        QFETCH(QString, script);
        QFETCH(QString, shown);
        view->intervalMs = interval;
        QVERIFY(play(script));
        QCOMPARE(only(view->record, {"Czas", "clear"}), shown);
        QCOMPARE(test->elapsedSeconds(), shown.section(QLatin1Char('='), -1).toInt());
    }

    // Outside a run there is no run's clock: each event adds its step only.
    // A start refused for the closed port keeps the seconds; one that
    // passes the port test begins them at 0.
    void secondsOutsideARun() {
        test->countInterval();
        clockMs += 60'000;
        test->countInterval();
        QCOMPARE(test->elapsedSeconds(), 10);
        QCOMPARE(view->record, (QStringList{"Czas=5", "Czas=10"}));

        session->closePort();
        test->run();
        QCOMPARE(view->boxes, QStringList{QStringLiteral("Nie zainicjowany port")});
        QCOMPARE(test->elapsedSeconds(), 10);
        QVERIFY(!view->record.contains(QStringLiteral("run on")));

        openPort();
        QVERIFY(play("21@6000s"));
        QCOMPARE(test->elapsedSeconds(), 0);
        // The events' refresh waits for a positive result, across runs.
        QVERIFY(test->refreshPending());
    }

    // Every result in its kind: 0 positive, 20, 21, 23 and 24 each with a
    // counter of their own, every other byte another error. A failure writes
    // its kind's field and the negative count at once.
    void everyResultInItsKind() {
        for (int result = 0; result <= 255; ++result) {
            cleanup();
            init();
            QVERIFY(play(QString::number(result) + QStringLiteral("/7s")));
            QString expected;
            switch (result) {
            case 0:
                expected = QStringLiteral("| Status=7");
                break;
            case 20:
                expected = QStringLiteral("| TNad=1 StatusBe=1");
                break;
            case 21:
                expected = QStringLiteral("| TOdb=1 StatusBe=1");
                break;
            case 23:
                expected = QStringLiteral("| ZlaOdp=1 StatusBe=1");
                break;
            case 24:
                expected = QStringLiteral("| Nak=1 StatusBe=1");
                break;
            default:
                expected = QStringLiteral("| Bledy=1 StatusBe=1");
            }
            const QString written =
                only(view->record, {"Licznik", "StatusOK", "StatusBe", "TNad", "TOdb", "ZlaOdp",
                                    "Nak", "Bledy", "StZmiana", "Status"});
            QVERIFY2(written == expected, qPrintable(QString::number(result) + ": " + written));
        }
    }

    // The whole record of a short run: the start, one report per request,
    // then the end, which shows every final count and the last status.
    void startAndEnd_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("record");
        QTest::newRow("statuses seen")
            << "21 0/32 0/36s"
            << "clear run on timer on | TOdb=1 StatusBe=1 | Status=32 | StZmiana=1 Status=36 "
               "timer off Licznik=3 StatusOK=2 StatusBe=1 TNad=0 TOdb=1 ZlaOdp=0 Nak=0 "
               "Bledy=0 StZmiana=1 Status=36 run off";
        QTest::newRow("no status seen")
            << "20 24s"
            << "clear run on timer on | TNad=1 StatusBe=1 | Nak=1 StatusBe=2 "
               "timer off Licznik=2 StatusOK=0 StatusBe=2 TNad=1 TOdb=0 ZlaOdp=0 Nak=1 "
               "Bledy=0 StZmiana=0 run off";
    }

    void startAndEnd() {
        QFETCH(QString, script);
        QFETCH(QString, record);
        QVERIFY(play(script));
        QCOMPARE(view->record.join(QLatin1Char(' ')), record);
        // The library's last error after every request.
        QCOMPARE(view->errorReports, static_cast<int>(view->record.count(QStringLiteral("|"))));
        QVERIFY(view->boxes.isEmpty());
        QCOMPARE(test->state(), StatusByteTest::State::StopAsked);
    }
};

QTEST_GUILESS_MAIN(CountingRules)
#include "tst_counting_rules.moc"
