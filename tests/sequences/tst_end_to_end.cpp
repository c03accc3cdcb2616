// The printer commands through the real printer-link library against the
// printer emulator on a pseudo-terminal: the window opens "Com2" (pointed at
// the emulator's line), runs the commands from its menu and toolbar, and the
// emulator's printout shows what reached the printer.
#include "CommandDriver.h"
#include "ModalBoxes.h"
#include "ui/Parag.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

constexpr int kDeadlineMs = 15000;

// The emulator's receipt line: the name padded to 28 columns, then quantity,
// unit, price and value.
QString receiptLine(const QString &name, bool correction) {
    return name.leftJustified(28) +
           (correction ? QStringLiteral(" KOREKTA\n") : QStringLiteral("\n")) +
           (correction ? QStringLiteral("    -1,0000 szt. x 100,00 = -100,00\n")
                       : QStringLiteral("    1,0000 szt. x 100,00 = 100,00\n"));
}

QString receipt(bool withCorrection, const QString &total) {
    return QStringLiteral("=============== PARAGON FISKALNY ===============\n") +
           receiptLine(QStringLiteral("KASZKA MANNA 1kg"), false) +
           receiptLine(QStringLiteral("KASZKA MANNA 1kg"), withCorrection) +
           QStringLiteral("------------------------------------------------\n"
                          "SUMA PLN %1\n"
                          "================ KONIEC PARAGONU ===============\n")
               .arg(total);
}

QString controlPrintout(const QString &vatRates) {
    return QStringLiteral("===== WYDRUK KONTROLNY Z BAZY NAZW I STAWEK =====\n"
                          "1. KASZKA MANNA 1kg           0\n"
                          "2. CZEKOLADKI MILKY WAY\n"
                          "3. CUKIER KRYSZTAŁ BARDZO BIAŁY\n"
                          "4. SÓL KUCHENNA Z WIELICZKI   0\n"
                          "5. BUDYŃ CZEKOLADOWY WINIARY  0\n"
                          "Stawki VAT: %1\n"
                          "=================================================\n")
        .arg(vatRates);
}

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every fixed-size window; that is noise.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        previousHandler(type, context, message);
    }
}

const QString kRates = QStringLiteral("A 22%, B 7%, C 0%, D zw.");
const QString kDisplay = QStringLiteral("[wyświetlacz] 8.8.8.8.8.8.8.8.8.\n");

} // namespace

class EndToEnd : public QObject {
    Q_OBJECT

    QProcess emulator;
    QProcess relay; // with PARAG_TEST_LINE_RELAY: a line that hands bytes over in pieces
    QByteArray output;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ModalBoxes> boxes;

    // Everything the emulator printed after its device path, as text.
    QString printout() {
        output += emulator.readAllStandardOutput();
        const qsizetype firstLineEnd = output.indexOf('\n');
        return firstLineEnd < 0 ? QString() : QString::fromUtf8(output.mid(firstLineEnd + 1));
    }

    bool startEmulator(const QStringList &arguments) {
        emulator.setProgram(QStringLiteral(PRINTER_EMULATOR_PATH));
        emulator.setArguments(arguments);
        emulator.setProcessChannelMode(QProcess::SeparateChannels);
        emulator.start();
        if (!emulator.waitForStarted(kDeadlineMs)) {
            return false;
        }
        QDeadlineTimer deadline(kDeadlineMs);
        while (!output.contains('\n') && !deadline.hasExpired()) {
            emulator.waitForReadyRead(100);
            output += emulator.readAllStandardOutput();
        }
        QByteArray path = output.left(output.indexOf('\n')).trimmed();
        if (path.isEmpty()) {
            return false;
        }
        if (qEnvironmentVariableIsSet("PARAG_TEST_LINE_RELAY")) {
            QStringList relayArguments =
                qEnvironmentVariable("PARAG_TEST_LINE_RELAY").split(' ', Qt::SkipEmptyParts);
            relayArguments << QString::fromLocal8Bit(path);
            relay.setProgram(QStringLiteral(LINE_RELAY_PATH));
            relay.setArguments(relayArguments);
            relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            relay.start();
            QByteArray relayOutput;
            QDeadlineTimer relayDeadline(kDeadlineMs);
            while (!relayOutput.contains('\n') && !relayDeadline.hasExpired() &&
                   relay.waitForReadyRead(100)) {
                relayOutput += relay.readAllStandardOutput();
            }
            relayOutput += relay.readAllStandardOutput();
            path = relayOutput.left(relayOutput.indexOf('\n')).trimmed();
            if (path.isEmpty()) {
                return false;
            }
        }
        // The window's default port is Com2.
        qputenv("KESTRANE_COM2", path);
        return true;
    }

  private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(quietHandler); }

    void init() {
        output.clear();
        Parag::PortOpened = false;
        Parag::ParamBuffer.fill(0);
        Parag::AnswerBuffer.fill(0);
        Parag::LastResult = 0;
        boxes = std::make_unique<ModalBoxes>();
    }

    void cleanup() {
        if (form) {
            form->ZamknijPort->trigger();
            Parag::Form1 = nullptr;
            form.reset();
        }
        boxes.reset();
        for (QProcess *process : {&relay, &emulator}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kDeadlineMs)) {
                    process->kill();
                    process->waitForFinished(kDeadlineMs);
                }
            }
        }
        qunsetenv("KESTRANE_COM2");
    }

    void commandsAgainstTheEmulator_data() {
        QTest::addColumn<QStringList>("emulatorArguments");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("expectedPrintout");
        QTest::addColumn<QStringList>("expectedBoxes");
        const QStringList none;

        QTest::newRow("block-mode receipt")
            << none << QStringList{"SBParagon3"} << receipt(false, "200,00") << none;
        QTest::newRow("correction receipt, from the menu and the toolbar")
            << none << QStringList{"Paragonzkorekt1", "SBKorekta"}
            << receipt(true, "0,00") + receipt(true, "0,00") << none;
        QTest::newRow("names database and control printout")
            << none << QStringList{"SBStawki"} << controlPrintout("nie zapisane") << none;
        QTest::newRow("VAT rates written, read back, in the control printout")
            << none << QStringList{"Wprowadstawki1", "SBOdczytajStawki", "Stawki"}
            << QStringLiteral("ZAPISANO STAWKI VAT: %1\n[odczyt stawek VAT: %1]\n").arg(kRates) +
                   controlPrintout(kRates)
            << QStringList{"Wprowadzono stawki VAT.", "Odczytano stawki VAT."};
        QTest::newRow("display test") << none << QStringList{"Wyswietlacz"} << kDisplay << none;
        QTest::newRow("daily report after a receipt")
            << none << QStringList{"Paragon1", "SBRaport"}
            << receipt(false, "200,00") +
                   QStringLiteral("========== RAPORT FISKALNY DOBOWY nr 1 ==========\n"
                                  "Liczba paragonów: 1\n"
                                  "Sprzedaż PLN 200,00\n"
                                  "Stawki VAT: nie zapisane\n"
                                  "=================================================\n")
            << none;

        // Refused sequences: the library reports the printer's refusal as 25.
        // The display test afterwards shows that nothing was printed before it.
        QTest::newRow("daily report refused")
            << QStringList{"--fail", "37=5"} << QStringList{"Raportdobowy1", "SBWyswietlacz"}
            << kDisplay << QStringList{"Wystąpił błąd nr 25."};
        QTest::newRow("receipt begin refused")
            << QStringList{"--fail", "32=5"} << QStringList{"SBParagon3", "SBWyswietlacz"}
            << kDisplay << QStringList{"Paragon nie może być wystawiony"};
        QTest::newRow("VAT rates write refused")
            << QStringList{"--fail", "68=7"} << QStringList{"SBStawkiVat", "SBWyswietlacz"}
            << kDisplay << QStringList{"Podczas zapisu stawek VAT wystąpił błąd nr 25."};
    }

    void commandsAgainstTheEmulator() {
        QFETCH(QStringList, emulatorArguments);
        QFETCH(QStringList, controls);
        QFETCH(QString, expectedPrintout);
        QFETCH(QStringList, expectedBoxes);

        QVERIFY2(startEmulator(emulatorArguments), "the emulator gave no device path");
        form = std::make_unique<TForm1>();
        Parag::Form1 = form.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        form->InicjujPort->trigger();
        QVERIFY2(Parag::PortOpened,
                 qPrintable(form->panelText(0) + QLatin1Char(' ') + form->panelText(1)));
        for (const QString &control : controls) {
            QVERIFY(fireControl(form.get(), control));
        }

        QStringList shown;
        for (const SeenBox &box : boxes->seen()) {
            shown.append(box.text);
        }
        QCOMPARE(shown, expectedBoxes);
        QTRY_COMPARE_WITH_TIMEOUT(printout(), expectedPrintout, kDeadlineMs);
    }
};

QTEST_MAIN(EndToEnd)
#include "tst_end_to_end.moc"
