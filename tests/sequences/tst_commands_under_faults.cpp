// The printer commands through the real printer-link library against the
// printer emulator while it NAKs, leaves unanswered, breaks and precedes with
// noise a share of its replies (fixed seed). After every command the test
// asks the emulator what it did with that command's requests and checks the
// command's boxes and the printout against it:
//
// - a box names exactly the fault of the sequence it reports (21 unanswered,
//   23 broken answer, 24 NAK, 25 refused), and a success box comes only when
//   the answer was clean;
// - the printer prints a command's printout exactly when it carried out the
//   printing sequence: when the answer was clean, and also when the answer was
//   broken on the way back (the printer printed, the bench reports 23). So a
//   printout without a failure box was always printed, and a printout with
//   one was printed only when that box says 23;
// - a receipt is printed once or not at all: never after a box, and without a
//   box exactly when none of its five sequences was NAKed, left unanswered or
//   refused (the results of its end sequences are not examined, so a receipt
//   lost at its end shows no box and is not printed).
#include "CommandDriver.h"
#include "ModalBoxes.h"
#include "harness/line_window.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

using harness::LineWindow;

namespace {

control::Tally since(const control::Tally &after, const control::Tally &before) {
    control::Tally d;
    d.requests = after.requests - before.requests;
    d.clean = after.clean - before.clean;
    d.nak = after.nak - before.nak;
    d.silent = after.silent - before.silent;
    d.broken = after.broken - before.broken;
    d.brokenRefusals = after.brokenRefusals - before.brokenRefusals;
    d.unwritten = after.unwritten - before.unwritten;
    d.late = after.late - before.late;
    d.cutOff = after.cutOff - before.cutOff;
    for (const auto &[error, count] : after.refused) {
        const auto earlier = before.refused.find(error);
        const std::uint64_t n = count - (earlier == before.refused.end() ? 0 : earlier->second);
        if (n > 0) {
            d.refused[error] = n;
        }
    }
    return d;
}

// The result the library gives for a request the emulator treated this way.
int resultOf(const control::Tally &one) {
    if (one.clean == 1) {
        return 0;
    }
    if (one.nak == 1) {
        return 24;
    }
    if (one.silent == 1) {
        return 21;
    }
    if (one.broken == 1) {
        return 23;
    }
    return 25;
}

// Whether d holds a request whose result is the number at the end of box.
bool holdsFaultOf(const control::Tally &d, const QString &box) {
    return (box.endsWith(QLatin1String(" 21.")) && d.silent > 0) ||
           (box.endsWith(QLatin1String(" 23.")) && d.broken > 0) ||
           (box.endsWith(QLatin1String(" 24.")) && d.nak > 0) ||
           (box.endsWith(QLatin1String(" 25.")) && d.refusedTotal() > 0);
}

struct SingleSequenceCommand {
    QString control;
    QString printoutMark; // the first line of its printout
    QString successBox;   // empty: success is silent
    QString failurePrefix;
};

const QString kGeneral = QStringLiteral("Wystąpił błąd nr ");
const QString kReceiptMark = QStringLiteral("=============== PARAGON FISKALNY ===============\n");
const QString kControlMark = QStringLiteral("===== WYDRUK KONTROLNY Z BAZY NAZW I STAWEK ====\n");

const SingleSequenceCommand kDisplay{
    QStringLiteral("SBWyswietlacz"), QStringLiteral("[wyświetlacz] "), {}, kGeneral};
const SingleSequenceCommand kReport{QStringLiteral("SBRaport"),
                                    QStringLiteral("========== RAPORT FISKALNY DOBOWY nr "),
                                    {},
                                    kGeneral};
const SingleSequenceCommand kVatWrite{
    QStringLiteral("SBStawkiVat"), QStringLiteral("ZAPISANO STAWKI VAT: "),
    QStringLiteral("Wprowadzono stawki VAT."),
    QStringLiteral("Podczas zapisu stawek VAT wystąpił błąd nr ")};
const SingleSequenceCommand kVatRead{
    QStringLiteral("SBOdczytajStawki"), QStringLiteral("[odczyt stawek VAT: "),
    QStringLiteral("Odczytano stawki VAT."),
    QStringLiteral("Podczas odczytu stawek VAT wystąpił błąd nr ")};

} // namespace

class CommandsUnderFaults : public QObject {
    Q_OBJECT

    LineWindow line;
    TForm1 *form = nullptr;
    harness::EmulatorProcess *emulator = nullptr;
    std::unique_ptr<ModalBoxes> boxes;
    control::Tally before;
    qsizetype boxesBefore = 0;
    qsizetype printoutBefore = 0;

    // What one command did: its boxes, its printout and the emulator's tally
    // of its requests.
    struct Outcome {
        QStringList boxes;
        QString printout;
        control::Tally tally;
    };

    Outcome run(const QString &control) {
        Outcome outcome;
        if (!fireControl(form, control)) {
            qFatal("no control %s", qPrintable(control));
        }
        const auto after = emulator->tally();
        if (!after) {
            qFatal("the emulator gave no tally");
        }
        outcome.tally = since(*after, before);
        before = *after;
        for (qsizetype i = boxesBefore; i < boxes->seen().size(); ++i) {
            outcome.boxes.append(boxes->seen().at(i).text);
        }
        boxesBefore = boxes->seen().size();
        const QString all = QString::fromUtf8(emulator->printout());
        outcome.printout = all.mid(printoutBefore);
        printoutBefore = all.size();
        return outcome;
    }

    // Counts over the whole run, to show that the faults really met the commands.
    int printedWithFailureBox = 0;
    int receiptsPrinted = 0;
    int receiptsLostAtTheirEnd = 0;
    int receiptsWithABox = 0;

    void checkSingle(const SingleSequenceCommand &command, const Outcome &o) {
        QCOMPARE(o.tally.requests, 1u);
        const int result = resultOf(o.tally);
        const bool carriedOut =
            o.tally.clean == 1 || (o.tally.broken == 1 && o.tally.brokenRefusals == 0);
        if (result == 0) {
            QCOMPARE(o.boxes, command.successBox.isEmpty() ? QStringList()
                                                           : QStringList{command.successBox});
        } else {
            QCOMPARE(o.boxes, QStringList{command.failurePrefix + QString::number(result) + "."});
        }
        const QString seen = command.control + QStringLiteral(" result ") +
                             QString::number(result) + QStringLiteral(", printout: ") + o.printout;
        QVERIFY2(o.printout.startsWith(command.printoutMark) == carriedOut, qPrintable(seen));
        QVERIFY2(o.printout.count(command.printoutMark) == (carriedOut ? 1 : 0), qPrintable(seen));
        if (carriedOut && result != 0) {
            ++printedWithFailureBox;
        }
    }

    void checkReceipt(const Outcome &o) {
        QVERIFY(o.printout.count(kReceiptMark) <= 1);
        if (o.boxes.isEmpty()) {
            QCOMPARE(o.tally.requests, 5u); // 32, 6, 6, 7, 36
            QVERIFY(o.tally.clean >= 3);    // begin and both sale lines gave 0
            const bool allCarriedOut =
                o.tally.nak + o.tally.silent + o.tally.refusedTotal() + o.tally.brokenRefusals == 0;
            QCOMPARE(o.printout.isEmpty(), !allCarriedOut);
            QCOMPARE(o.printout.startsWith(kReceiptMark), allCarriedOut);
            receiptsPrinted += allCarriedOut ? 1 : 0;
            receiptsLostAtTheirEnd += allCarriedOut ? 0 : 1;
            return;
        }
        ++receiptsWithABox;
        QCOMPARE(o.boxes.size(), 1);
        QVERIFY(o.printout.isEmpty());
        if (o.boxes.first() == QStringLiteral("Paragon nie może być wystawiony")) {
            QCOMPARE(o.tally.requests, 1u); // the begin only
            QCOMPARE(o.tally.clean, 0u);
        } else {
            QCOMPARE(o.boxes.first(), QStringLiteral("Błędny wynik posłania sekwecji"));
            QVERIFY(o.tally.requests == 2 || o.tally.requests == 3); // stopped at a sale line
            QCOMPARE(o.tally.clean, o.tally.requests - 1);
        }
    }

    void checkNamesAndControlPrintout(const Outcome &o) {
        QCOMPARE(o.tally.requests, 2u); // 63 (not examined), then 81
        QVERIFY(o.boxes.size() <= 1);
        if (!o.boxes.isEmpty()) {
            QVERIFY2(o.boxes.first().startsWith(kGeneral), qPrintable(o.boxes.first()));
            QVERIFY2(holdsFaultOf(o.tally, o.boxes.first()), qPrintable(o.boxes.first()));
        }
        // The control printout comes when 81 was carried out: its answer was
        // clean (no box) or broken on the way back (box with 23; the printer
        // never refuses 81).
        const bool printed = o.boxes.isEmpty() || o.boxes.first().endsWith(QLatin1String(" 23."));
        QCOMPARE(o.printout.startsWith(kControlMark), printed);
        QCOMPARE(o.printout.count(kControlMark), printed ? 1 : 0);
        if (printed && !o.boxes.isEmpty()) {
            ++printedWithFailureBox;
        }
    }

  private slots:
    void everyCommandReportsWhatReachedThePrinter() {
        boxes = std::make_unique<ModalBoxes>();
        QVERIFY(line.start({"--seed", "15", "--nak-rate", "0.04", "--silent-rate", "0.02",
                            "--corrupt-rate", "0.05", "--garbage-rate", "0.05"}));
        form = line.form();
        emulator = &line.emulator();
        const auto start = emulator->tally();
        QVERIFY(start);
        before = *start;

        const QList<std::function<void()>> steps{
            [&] { checkReceipt(run(QStringLiteral("SBParagon3"))); },
            [&] { checkSingle(kDisplay, run(kDisplay.control)); },
            [&] { checkSingle(kVatWrite, run(kVatWrite.control)); },
            [&] { checkSingle(kVatRead, run(kVatRead.control)); },
            [&] { checkNamesAndControlPrintout(run(QStringLiteral("SBStawki"))); },
            [&] { checkSingle(kReport, run(kReport.control)); },
            [&] { checkReceipt(run(QStringLiteral("SBParagon3"))); },
        };
        for (int round = 0; round < 6; ++round) {
            for (const auto &step : steps) {
                step();
                if (QTest::currentTestFailed()) {
                    return;
                }
            }
        }

        form->ZamknijPort->trigger();
        const auto final = emulator->stop();
        QVERIFY(final);
        // Everything printed came from one of the commands above.
        QCOMPARE(printoutBefore, QString::fromUtf8(emulator->printout()).size());
        qInfo("requests %llu: clean %llu, NAK %llu, unanswered %llu, broken %llu, refused %llu,"
              " garbage %llu; receipts printed %d, lost at their end %d, stopped with a box %d;"
              " printed while the bench reported 23: %d",
              static_cast<unsigned long long>(final->requests),
              static_cast<unsigned long long>(final->clean),
              static_cast<unsigned long long>(final->nak),
              static_cast<unsigned long long>(final->silent),
              static_cast<unsigned long long>(final->broken),
              static_cast<unsigned long long>(final->refusedTotal()),
              static_cast<unsigned long long>(final->garbage), receiptsPrinted,
              receiptsLostAtTheirEnd, receiptsWithABox, printedWithFailureBox);
        // The faults really met the commands.
        QVERIFY(final->nak > 0 && final->silent > 0 && final->broken > 0 && final->garbage > 0);
        QVERIFY(receiptsPrinted > 0);
        QVERIFY(receiptsWithABox > 0);
        QVERIFY(printedWithFailureBox > 0);
    }

    void cleanup() {
        line.stop();
        boxes.reset();
    }
};

QTEST_MAIN(CommandsUnderFaults)
#include "tst_commands_under_faults.moc"
