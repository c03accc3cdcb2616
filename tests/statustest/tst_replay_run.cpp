// The bench run again against the replay of its own trace: the real window's
// status-byte test with the real printer-link library, first against the
// printer emulator injecting faults with KESTRANE_TRACE set, then against
// `printer-emulator --replay` of that trace. Both runs stop after the same
// number of sequences and must show the same nine counters, and the library's
// results must come in the same order. The process's requests carry other
// tags in the second run, so the replay must answer with the live tags.
#include "ModalBoxes.h"
#include "StatusTestWatchdog.h"
#include "harness/line_window.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using harness::LineWindow;
using harness::openPortOn;

namespace {

// The result of every exchange line of the trace, in order.
std::vector<std::string> exchangeResults(const std::string &tracePath) {
    std::ifstream in(tracePath);
    std::vector<std::string> results;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" exchange ") == std::string::npos) {
            continue;
        }
        const auto at = line.find(" result=");
        results.push_back(line.substr(at + 8, line.find(' ', at + 8) - at - 8));
    }
    return results;
}

struct Counters {
    QStringList values;
    bool operator==(const Counters &) const = default;
};

// The nine counters of the run.
Counters countersOf(const TForm1 &form) {
    return {{form.EditLicznik->text(), form.EditStatusOK->text(), form.EditStatusBe->text(),
             form.EditTNad->text(), form.EditTOdb->text(), form.EditZlaOdp->text(),
             form.EditNak->text(), form.EditBledy->text(), form.EditStZmiana->text()}};
}

// A receipt and then the daily report, nested in the run, change the status
// byte twice (0x20 -> 0x21 -> 0x20) when they get through.
constexpr std::size_t kReceiptAt = 60;
constexpr std::size_t kReportAt = 120;
constexpr std::size_t kSequences = 200;

} // namespace

class ReplayRun : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        trace_ = dir_.filePath(QStringLiteral("bench.trace")).toStdString();
        // Before the library's first call: it reads the variable once.
        ::setenv("KESTRANE_TRACE", trace_.c_str(), 1);
    }

    void replayOfTheBenchsOwnTraceGivesTheSameCounters() {
        Counters recorded;
        std::size_t recordedSequences = 0;
        {
            harness::EmulatorProcess &printer =
                line.startEmulator({"--seed", "5", "--nak-rate", "0.04", "--silent-rate", "0.02",
                                    "--corrupt-rate", "0.04", "--garbage-rate", "0.08"});
            recordedSequences = run(kSequences, recorded);
            const auto tally = printer.stop();
            QVERIFY(tally);
            QVERIFY(tally->nak > 0 && tally->silent > 0 && tally->broken > 0 && tally->garbage > 0);
        }
        QCOMPARE(recordedSequences, exchangeResults(trace_).size());
        QVERIFY(recordedSequences >= kSequences);
        QVERIFY(recorded.values[8].toInt() > 0); // the status byte changed

        // The replay reads the trace as it is now; the second run appends to it.
        harness::EmulatorProcess &replay = line.startEmulator({"--replay", trace_});
        Counters replayed;
        const std::size_t replayedSequences = run(recordedSequences, replayed);
        replay.stop();
        QVERIFY(replay.waitForReport("mismatched=0 unplayable=0 left=0"));

        qInfo("recorded: %s", qPrintable(recorded.values.join(QLatin1Char(' '))));
        qInfo("replayed: %s", qPrintable(replayed.values.join(QLatin1Char(' '))));
        QCOMPARE(replayedSequences, recordedSequences);
        QCOMPARE(replayed.values, recorded.values);
        const auto results = exchangeResults(trace_);
        QCOMPARE(results.size(), 2 * recordedSequences);
        for (std::size_t i = 0; i < recordedSequences; ++i) {
            QCOMPARE(results[recordedSequences + i], results[i]);
        }
    }

  private:
    // Opens Com2 on the emulator's line in a fresh window, runs the
    // status-byte test with a receipt and the daily report nested in it, and
    // stops it once `sequences` sequences have been traced; returns how many
    // were.
    std::size_t run(std::size_t sequences, Counters &counters) {
        const std::size_t before = exchangeResults(trace_).size();
        if (!line.showWindow()) {
            return 0;
        }
        TForm1 &form = *line.form();
        ModalBoxes boxes; // a failed receipt's information box, closed with OK
        if (!openPortOn(form, line.emulator().path())) { // Com2, 9600, time-out 1 s
            return 0;
        }
        // Looks at the trace in every event step of the run: the step after a
        // request sees that request's line.
        bool receiptChosen = false;
        bool reportChosen = false;
        bool stopChosen = false;
        QTimer watcher;
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            const std::size_t done = exchangeResults(trace_).size() - before;
            if (!receiptChosen && done >= kReceiptAt) {
                receiptChosen = true;
                form.SBParagon3->click();
            } else if (!reportChosen && done >= kReportAt) {
                reportChosen = true;
                form.SBRaport->click();
            } else if (!stopChosen && done >= sequences) {
                stopChosen = true;
                form.Stop->trigger();
            }
        });
        watcher.start();
        const bool endedOnItsOwn = runStatusTest(&form, 120000);
        watcher.stop();
        counters = countersOf(form);
        form.ZamknijPort->trigger();
        if (!endedOnItsOwn) {
            return 0;
        }
        return exchangeResults(trace_).size() - before;
    }

    QTemporaryDir dir_;
    std::string trace_;
    LineWindow line;
};

QTEST_MAIN(ReplayRun)
#include "tst_replay_run.moc"
