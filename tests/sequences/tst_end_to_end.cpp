// The printer commands through the real printer-link library against the
// printer emulator on a pseudo-terminal: the window opens "Com2" (pointed at
// the emulator's line), runs the commands from its menu and toolbar, and the
// emulator's printout shows what reached the printer.
#include "CommandDriver.h"
#include "ModalBoxes.h"
#include "harness/line_window.h"
#include "harness/temp_path.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>

using harness::LineWindow;

namespace {

// Upper limit for the polled printout comparison. A match ends the wait at once, so only a row
// that fails takes the full 15 seconds.
constexpr int kDeadlineMs = 15000;

// The emulator's receipt line: the name padded to 28 columns, then quantity,
// unit, price and value.
QString receiptLine(const QString &name, bool correction) {
    // leftJustified pads but does not cut. "KASZKA MANNA 1kg" has 16 characters and gets 12
    // spaces, so " KOREKTA" starts right after column 28. A correction also turns the quantity and
    // the value negative while the price stays positive.
    return name.leftJustified(28) +
           (correction ? QStringLiteral(" KOREKTA\n") : QStringLiteral("\n")) +
           (correction ? QStringLiteral("    -1,0000 szt. x 100,00 = -100,00\n")
                       : QStringLiteral("    1,0000 szt. x 100,00 = 100,00\n"));
}

// Both lines carry the same article, and withCorrection turns the second into the reversal of the
// first. The total is not computed here, so the caller has to pass the matching one: 100,00 +
// 100,00 gives "200,00", and 100,00 - 100,00 gives "0,00".
QString receipt(bool withCorrection, const QString &total) {
    return QStringLiteral("=============== PARAGON FISKALNY ===============\n") +
           receiptLine(QStringLiteral("KASZKA MANNA 1kg"), false) +
           receiptLine(QStringLiteral("KASZKA MANNA 1kg"), withCorrection) +
           QStringLiteral("------------------------------------------------\n"
                          "SUMA PLN %1\n"
                          "================ KONIEC PARAGONU ===============\n")
               .arg(total);
}

// A line of the control printout: number, name in its 28 columns, and the
// name's rate at the end of the printer's 48-character line.
QString nameRow(const QString &number, const QString &name, const QString &rate) {
    // The widths add up to the full line: 4 + 28 + 16 = 48. Padding counts characters and not
    // UTF-8 bytes, so "CUKIER KRYSZTAŁ BARDZO BIAŁY" fills its 28 columns exactly and gets no
    // space. A longer name would push the rate out of its place.
    return number.rightJustified(4) + name.leftJustified(28) + rate.rightJustified(16) +
           QLatin1Char('\n');
}

// The heading uses the same columns as the rows, 32 being the 4 of the number plus the 28 of the
// name. The arg call binds to the last literal only, so vatRates goes into the footer and the name
// rows are left untouched.
QString controlPrintout(const QString &vatRates) {
    return QStringLiteral("===== WYDRUK KONTROLNY Z BAZY NAZW I STAWEK ====\n") +
           QStringLiteral("Nr  Nazwa").leftJustified(32) +
           QStringLiteral("Stawka").rightJustified(16) + QLatin1Char('\n') +
           nameRow(QStringLiteral("1. "), QStringLiteral("KASZKA MANNA 1kg"), QStringLiteral("0")) +
           nameRow(QStringLiteral("2. "), QStringLiteral("CZEKOLADKI MILKY WAY"),
                   QStringLiteral("-")) +
           nameRow(QStringLiteral("3. "), QStringLiteral("CUKIER KRYSZTAŁ BARDZO BIAŁY"),
                   QStringLiteral("-")) +
           nameRow(QStringLiteral("4. "), QStringLiteral("SÓL KUCHENNA Z WIELICZKI"),
                   QStringLiteral("0")) +
           nameRow(QStringLiteral("5. "), QStringLiteral("BUDYŃ CZEKOLADOWY WINIARY"),
                   QStringLiteral("0")) +
           QStringLiteral("Stawki VAT: %1\n"
                          "================================================\n")
               .arg(vatRates);
}

// Expected in the write line, in the read line and in the control printout alike, so one spelling
// has to hold for all three.
const QString kRates = QStringLiteral("A 22%, B 7%, C 0%, D zw.");
const QString kDisplay = QStringLiteral("[wyświetlacz] 8.8.8.8.8.8.8.8.8.\n");

} // namespace

class EndToEnd : public QObject {
    Q_OBJECT

    // With PARAG_TEST_LINE_RELAY, the emulator's line hands bytes over in pieces.
    LineWindow line;
    std::unique_ptr<ModalBoxes> boxes;

    // Everything the emulator printed after its device path, as text.
    QString printout() { return QString::fromStdString(line.emulator().printout()); }

  private slots:
    void init() { boxes = std::make_unique<ModalBoxes>(); }

    // Runs after a failed row too, because a failed check only returns from the test function. The
    // line is stopped first, so the box watcher is still there while that happens.
    void cleanup() {
        line.stop();
        boxes.reset();
    }

    // The controls of a row are fired in order on one window. The expected printout is the whole
    // text printed in that row, and the boxes are listed in the order shown. Column names and
    // types must match the QFETCH lines of the test.
    void commandsAgainstTheEmulator_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("expectedPrintout");
        QTest::addColumn<QStringList>("expectedBoxes");
        const QStringList none;

        QTest::newRow("block-mode receipt")
            << none << QStringList{"SBParagon3"} << receipt(false, "200,00") << none;
        // Two commands in one row, so the expected text is two whole receipts one after the other,
        // each with the total 0,00.
        QTest::newRow("correction receipt, from the menu and the toolbar")
            << none << QStringList{"Paragonzkorekt1", "SBKorekta"}
            << receipt(true, "0,00") + receipt(true, "0,00") << none;
        QTest::newRow("names database and control printout")
            << none << QStringList{"SBStawki"} << controlPrintout("nie zapisane") << none;
        // One arg call replaces both %1 marks. The three commands run against the same emulator,
        // so the read and the control printout show what the first command wrote. Only the first
        // two show a box; the control printout succeeds silently.
        QTest::newRow("VAT rates written, read back, in the control printout")
            << none << QStringList{"Wprowadstawki1", "SBOdczytajStawki", "Stawki"}
            << QStringLiteral("ZAPISANO STAWKI VAT: %1\n[odczyt stawek VAT: %1]\n").arg(kRates) +
                   controlPrintout(kRates)
            << QStringList{"Wprowadzono stawki VAT.", "Odczytano stawki VAT."};
        QTest::newRow("display test") << none << QStringList{"Wyswietlacz"} << kDisplay << none;
        // The order matters: the report counts the one receipt before it and its 200,00. No rates
        // are written in this row, hence "nie zapisane".
        QTest::newRow("daily report after a receipt")
            << none << QStringList{"Paragon1", "SBRaport"}
            << receipt(false, "200,00") +
                   QStringLiteral("========== RAPORT FISKALNY DOBOWY nr 1 =========\n"
                                  "Liczba paragonów: 1\n"
                                  "Sprzedaż PLN 200,00\n"
                                  "Stawki VAT: nie zapisane\n"
                                  "================================================\n")
            << none;

        // Refused sequences: the library reports the printer's refusal as 25.
        // The display test afterwards shows that nothing was printed before it.
        QTest::newRow("daily report refused")
            << QStringList{"--fail", "37=5"} << QStringList{"Raportdobowy1", "SBWyswietlacz"}
            << kDisplay << QStringList{"Wystąpił błąd nr 25."};
        // The box for a refused begin carries no number, so this row shows only that the receipt
        // stops without a printout.
        QTest::newRow("receipt begin refused")
            << QStringList{"--fail", "32=5"} << QStringList{"SBParagon3", "SBWyswietlacz"}
            << kDisplay << QStringList{"Paragon nie może być wystawiony"};
        // The value after the equals sign is 7 here and 5 in the rows above, yet the box still
        // says 25.
        QTest::newRow("VAT rates write refused")
            << QStringList{"--fail", "68=7"} << QStringList{"SBStawkiVat", "SBWyswietlacz"}
            << kDisplay << QStringList{"Podczas zapisu stawek VAT wystąpił błąd nr 25."};
    }

    void commandsAgainstTheEmulator() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, controls);
        QFETCH(QString, expectedPrintout);
        QFETCH(QStringList, expectedBoxes);

        std::vector<std::string> arguments;
        for (const QString &argument : emulatorArguments) {
            arguments.push_back(argument.toStdString());
        }
        // The form is fetched before the result is checked, because the failure message quotes its
        // two panels. It may be null, and the message then says so.
        const bool started = line.start(arguments); // Com2 on the emulator's line
        TForm1 *form = line.form();
        QVERIFY2(started,
                 form ? qPrintable(form->panelText(0) + QLatin1Char(' ') + form->panelText(1))
                      : "no window");
        for (const QString &control : controls) {
            QVERIFY(fireControl(form, control));
        }

        QStringList shown;
        for (const SeenBox &box : boxes->seen()) {
            shown.append(box.text);
        }
        // The boxes are compared once, right after the last command. The printout comes from a
        // separate process and may lag behind, so it is polled instead.
        QCOMPARE(shown, expectedBoxes);
        QTRY_COMPARE_WITH_TIMEOUT(printout(), expectedPrintout, kDeadlineMs);
    }

    // The late commit (docs/scenarios/late-commit.txt): the receipt's end is
    // carried out and its answer comes after the time-out. The window's last
    // result is the time-out, while the printer printed the receipt: the
    // fault that makes a program print a receipt twice. The emulator follows
    // a copy: it takes only its user's own files.
    void lateCommit() {
        const std::string rules = harness::uniqueTempPath("late-commit");
        std::filesystem::copy_file(SCENARIO_LIBRARY_DIR "/late-commit.txt", rules);
        const bool started = line.start({"--scenario", rules});
        std::filesystem::remove(rules); // read whole at the start
        TForm1 *form = line.form();
        QVERIFY2(started, form ? qPrintable(form->panelText(0)) : "no window");
        QVERIFY(fireControl(form, QStringLiteral("SBParagon3")));
        QCOMPARE(int(form->session().exchange().lastResult), int(KESTRANE_RECEIVE_TIMEOUT));
        QTRY_COMPARE_WITH_TIMEOUT(printout(), receipt(false, "200,00"), kDeadlineMs);
        QVERIFY(boxes->seen().empty()); // the end's result is not examined
    }
};

QTEST_MAIN(EndToEnd)
#include "tst_end_to_end.moc"
