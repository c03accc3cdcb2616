// Which sequences each printer command issues for which results, and which
// box it shows: the order of a receipt and where it stops, the names database
// going on to the control printout, and every command's boxes for success and
// for the failures 1, 24 and 255.
#include "CommandDriver.h"
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "ScriptedCommands.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// The two kinds of receipt report a failed begin (sequence 32) in different words, this one for
// the block-mode receipt and the next for the correction receipt. A failed sale line has one text
// for both.
const QString kBlockNotBegun = QStringLiteral("Paragon nie może być wystawiony");
const QString kCorrectionNotBegun = QStringLiteral("Nie można wystawić paragonu");
const QString kSaleLineFailed = QStringLiteral("Błędny wynik posłania sekwecji");

// The box text for the control printout, the daily report and the display test. The VAT commands
// have wordings of their own, spelled out in their rows.
QString general(int n) {
    return QStringLiteral("Wystąpił błąd nr %1.").arg(n);
}

} // namespace

// The _data slots describe rows in the columns of addColumns(), and runRow() plays one row against
// a new window. Only errorOutOfEveryCommand() has its own column and checks.
class Outcomes : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;
    std::unique_ptr<ModalBoxes> boxes;

    // The results are handed out to the sequences in the order they are issued; an empty list
    // means that every sequence returns 0. The other columns are what must follow: the sequences
    // issued, the box texts in order and the last result kept. Each row has to fill all five in
    // this order.
    void addColumns() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("sequences");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("lastResult");
    }

    // QFETCH reads the current row of whichever test is running, so both table-driven tests can
    // share this body. A failed check returns from this function only, which is why the callers do
    // nothing after it.
    void runRow() {
        QFETCH(QString, control);
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, sequences);
        QFETCH(QStringList, texts);
        QFETCH(int, lastResult);

        // Needed first: with the port closed a command is refused before it issues any sequence.
        QVERIFY(openPortThroughMenu(form));
        // The literal is split because "d" is a hexadecimal digit: written in one piece, it would
        // be taken into the \xB9 escape before it.
        scripted::setError(7, "b\xB3\xB9"
                              "d linii"); // what a status-bar report would show
        queueResults(results);
        QVERIFY(fireControl(form, control));

        // Compares the whole list, so a command that stops too early fails just as one that goes
        // on after it should have stopped.
        QCOMPARE(issuedSequences(), sequences);
        QStringList shown;
        // Gathers every box before comparing, so an unexpected extra box fails the row as well as
        // a missing one.
        for (const SeenBox &box : boxes->seen()) {
            shown.append(box.text);
            QCOMPARE(box.title, QStringLiteral("Information"));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        QCOMPARE(shown, texts);
        // The result of the last sequence issued, not of the first that failed: with results 0,
        // 21, 0, 20, 9 it is 9.
        QCOMPARE(int(form->session().exchange().lastResult), lastResult);
        // Failures are told in boxes only: the library's error text and number
        // are not asked for, and the status bar stays as the clearing left it.
        QVERIFY(scripted::callsOf(scripted::Function::IsError).empty());
        QCOMPARE(form->panelText(0), QString());
        QCOMPARE(form->panelText(1), QString());
    }

  private slots:
    void init() {
        form = fixture.create();
        boxes = std::make_unique<ModalBoxes>();
    }
    void cleanup() {
        boxes.reset();
        fixture.destroy();
    }

    void sequenceOrder_data() {
        addColumns();
        using L = QList<int>;
        // A full receipt: 32 begins it, the two 6s are its lines, 7 and 36 end it. Rows that stop
        // early expect a leading part of this list.
        const L receipt{32, 6, 6, 7, 36};
        QTest::newRow("block-mode receipt, all 0")
            << QString("SBParagon3") << L{} << receipt << QStringList{} << 0;
        QTest::newRow("correction receipt, all 0")
            << QString("Paragonzkorekt1") << L{} << receipt << QStringList{} << 0;
        // A failed begin stops either receipt after sequence 32, each with its own text.
        QTest::newRow("block-mode receipt, begin fails")
            << QString("Paragon1") << L{24} << L{32} << QStringList{kBlockNotBegun} << 24;
        QTest::newRow("correction receipt, begin fails")
            << QString("SBKorekta") << L{255} << L{32} << QStringList{kCorrectionNotBegun} << 255;
        QTest::newRow("block-mode receipt, first line fails")
            << QString("SBParagon3") << L{0, 1} << L{32, 6} << QStringList{kSaleLineFailed} << 1;
        // Both lines of a block-mode receipt are examined: the 24 belongs to the second 6, so
        // neither 7 nor 36 follows.
        QTest::newRow("block-mode receipt, second line fails")
            << QString("Paragon1") << L{0, 0, 24} << L{32, 6, 6} << QStringList{kSaleLineFailed}
            << 24;
        // Here the 24 falls on the first 6, which the correction receipt does not examine. It runs
        // to its end without a box, and the 0 of sequence 36 replaces the 24.
        QTest::newRow("correction receipt, first line fails, correction line passes")
            << QString("SBKorekta") << L{0, 24, 0, 0, 0} << receipt << QStringList{} << 0;
        QTest::newRow("correction receipt, first line fails, receipt end fails")
            << QString("Paragonzkorekt1") << L{0, 21, 0, 20, 9} << receipt << QStringList{} << 9;
        QTest::newRow("correction receipt, correction line fails")
            << QString("SBKorekta") << L{0, 0, 255} << L{32, 6, 6} << QStringList{kSaleLineFailed}
            << 255;
        // The 23 goes to sequence 7 and the 21 to 36. Neither brings up a box, and the 21 is what
        // remains as the last result.
        QTest::newRow("block-mode receipt, receipt end fails silently")
            << QString("SBParagon3") << L{0, 0, 0, 23, 21} << receipt << QStringList{} << 21;
        QTest::newRow("block-mode receipt, sequence 7 fails, 36 still issued")
            << QString("Paragon1") << L{0, 0, 0, 24, 0} << receipt << QStringList{} << 0;
        // The 24 of sequence 63 is passed over; 81 is issued all the same and alone decides on the
        // box and the last result.
        QTest::newRow("names database fails, printout passes")
            << QString("SBStawki") << L{24, 0} << L{63, 81} << QStringList{} << 0;
        QTest::newRow("names database and printout fail")
            << QString("Stawki") << L{24, 1} << L{63, 81} << QStringList{general(1)} << 1;
        QTest::newRow("names database passes, printout fails")
            << QString("SBStawki") << L{0, 255} << L{63, 81} << QStringList{general(255)} << 255;
    }
    void sequenceOrder() { runRow(); }

    // Every control of every command, with result 0 and with the failures 1, 24, 255.
    void boxesOfEveryCommand_data() {
        addColumns();
        using L = QList<int>;
        // Controls that start the same command share an entry, so a menu item and its toolbar
        // button are held to the same rows.
        struct Command {
            QStringList controls;
            L sequences;
            QString success;                                    // empty: silent
            std::function<void(const QString &, int)> failures; // adds the failure rows for n
        };
        // Returns a pointer because a lambda's deduced return type drops the reference, and the
        // test data object cannot be copied. The callers dereference it and stream the columns in.
        const auto row = [](const QString &control, const QString &what, int n) {
            return &QTest::newRow(
                qPrintable(QStringLiteral("%1, %2 %3").arg(control, what).arg(n)));
        };
        const L receipt{32, 6, 6, 7, 36};
        // The failure rows cover only sequences whose result is examined: begin and first line for
        // the block-mode receipt, begin and correction line for the correction receipt, 81 but not
        // 63 for the names. The lambdas hold references to locals of this function, which is fine
        // as they are called in the loop below.
        const QList<Command> commands = {
            {{"Paragon1", "SBParagon3"},
             receipt,
             {},
             [&](const QString &c, int n) {
                 *row(c, "begin", n) << c << L{n} << L{32} << QStringList{kBlockNotBegun} << n;
                 *row(c, "first line", n)
                     << c << L{0, n} << L{32, 6} << QStringList{kSaleLineFailed} << n;
             }},
            {{"Paragonzkorekt1", "SBKorekta"},
             receipt,
             {},
             [&](const QString &c, int n) {
                 *row(c, "begin", n) << c << L{n} << L{32} << QStringList{kCorrectionNotBegun} << n;
                 *row(c, "correction line", n)
                     << c << L{0, 0, n} << L{32, 6, 6} << QStringList{kSaleLineFailed} << n;
             }},
            {{"Stawki", "SBStawki"},
             L{63, 81},
             {},
             [&](const QString &c, int n) {
                 *row(c, "printout", n)
                     << c << L{0, n} << L{63, 81} << QStringList{general(n)} << n;
             }},
            {{"Wprowadstawki1", "SBStawkiVat"},
             L{68},
             QStringLiteral("Wprowadzono stawki VAT."),
             [&](const QString &c, int n) {
                 *row(c, "write", n)
                     << c << L{n} << L{68}
                     << QStringList{QStringLiteral("Podczas zapisu stawek VAT wystąpił błąd nr %1.")
                                        .arg(n)}
                     << n;
             }},
            {{"SBOdczytajStawki"},
             L{208},
             QStringLiteral("Odczytano stawki VAT."),
             [&](const QString &c, int n) {
                 *row(c, "read", n)
                     << c << L{n} << L{208}
                     << QStringList{QStringLiteral(
                                        "Podczas odczytu stawek VAT wystąpił błąd nr %1.")
                                        .arg(n)}
                     << n;
             }},
            {{"Raportdobowy1", "SBRaport"},
             L{37},
             {},
             [&](const QString &c, int n) {
                 *row(c, "report", n) << c << L{n} << L{37} << QStringList{general(n)} << n;
             }},
            {{"Wyswietlacz", "SBWyswietlacz"},
             L{82},
             {},
             [&](const QString &c, int n) {
                 *row(c, "display", n) << c << L{n} << L{82} << QStringList{general(n)} << n;
             }},
        };
        // Thirteen controls give 13 success rows. The four receipt controls add two failure rows
        // for each n, the other nine add one: 24 + 27, so 64 rows in all.
        for (const Command &command : commands) {
            for (const QString &control : command.controls) {
                // A silent command expects an empty list, that is, no box. A list holding one
                // empty text would demand a box with nothing in it.
                const QStringList success =
                    command.success.isEmpty() ? QStringList{} : QStringList{command.success};
                *row(control, "success", 0) << control << L{} << command.sequences << success << 0;
                // In each of these rows the failing sequence is the last one issued, so n is also
                // the last result expected.
                for (int n : {1, 24, 255}) {
                    command.failures(control, n);
                }
            }
        }
    }
    void boxesOfEveryCommand() { runRow(); }

    // An exception out of a command, fired from its menu item or its toolbar
    // button: the default error box names it, and the same control then runs
    // its command again.
    void errorOutOfEveryCommand_data() {
        QTest::addColumn<QString>("control");
        for (const QString &control : printerCommandControls()) {
            QTest::newRow(qPrintable(control)) << control;
        }
    }

    void errorOutOfEveryCommand() {
        QFETCH(QString, control);
        QVERIFY(openPortThroughMenu(form));
        // The exception is thrown from within the command's first sequence, so it leaves the
        // command halfway through.
        scripted::queueSequence(scripted::SequenceStep{
            0, {}, [] { throw std::runtime_error("Printer command failed on purpose"); }});
        QVERIFY(fireControl(form, control));

        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().icon, QMessageBox::Critical);
        // The box adds a full stop to the exception's text.
        QCOMPARE(boxes->last().text, QStringLiteral("Printer command failed on purpose."));
        // Nothing may be issued after the exception, not even by a receipt, which would otherwise
        // go on to five sequences.
        QCOMPARE(issuedSequences().size(), 1);

        // Forget the first run, so that the checks below see only the second. The throwing step
        // has been used up by then, and the command meets plain results.
        boxes->clear();
        scripted::clearCalls();
        QVERIFY(fireControl(form, control));
        // The number differs by command, from 1 for the daily report to 5 for a receipt, so only a
        // start is asked for.
        QVERIFY(issuedSequences().size() >= 1);
        // Most commands are silent on success and leave this loop empty; the VAT commands show
        // their success box. An error box from either run of the control would be Critical and
        // fail here.
        for (const SeenBox &box : boxes->seen()) {
            QCOMPARE(box.icon, QMessageBox::Information);
        }
    }
};

// Runs the private slots as tests. The .moc include has to follow because a class with Q_OBJECT is
// defined in this .cpp file.
QTEST_MAIN(Outcomes)
#include "tst_outcomes.moc"
