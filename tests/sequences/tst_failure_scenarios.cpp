// Every failure a printer can cause in the printer commands, each brought
// about by a scenario file of the real emulator (scenarios/, one fault a
// file) and met by the real window through the real printer-link library.
// Each row fires the command from its menu item or toolbar button and checks
// what the engineer sees and what the printer did: the boxes, word for word;
// the printout, exactly (empty where nothing was printed); the emulator's
// tally of the command's requests, which shows where the command stopped; the
// last result and the last block written.
#include "CommandDriver.h"
#include "ModalBoxes.h"
#include "harness/line_window.h"
#include "harness/temp_path.h"
#ifdef _WIN32
#include "harness/windows_emulator.h"
#endif
#include "control_channel/tally.h"
#include "ui/TForm1.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

using harness::LineWindow;

namespace {

// The requests of one command: the emulator's tally after it less the one before.
control::Tally since(const control::Tally &after, const control::Tally &before) {
    control::Tally d;
    for (const control::TallyCount &count : control::kTallyCounts) {
        if (count.count) {
            d.*count.count = after.*count.count - before.*count.count;
        }
    }
    for (const auto &[error, n] : after.refused) {
        const auto earlier = before.refused.find(error);
        const std::uint64_t more = n - (earlier == before.refused.end() ? 0 : earlier->second);
        if (more > 0) {
            d.refused[error] = more;
        }
    }
    return d;
}

// "requests=3 clean=2 refused-11=1": the counts that are not 0, the refusals
// by their printer error; noise is left out (no row draws any).
QString countsOf(const control::Tally &d) {
    QStringList counts;
    for (const control::TallyCount &count : control::kTallyCounts) {
        if (count.count && count.count != &control::Tally::garbage &&
            count.count != &control::Tally::garbageBytes && count.of(d) > 0) {
            counts.append(QString::fromUtf8(count.name.data(), count.name.size()) +
                          QLatin1Char('=') + QString::number(count.of(d)));
        }
    }
    for (const auto &[error, n] : d.refused) {
        counts.append(
            QString::fromUtf8(control::kRefusedByError.data(), control::kRefusedByError.size()) +
            QString::number(error) + QLatin1Char('=') + QString::number(n));
    }
    return counts.join(QLatin1Char(' '));
}

QByteArray zeros(int n) {
    return QByteArray(n, '\0');
}

// A 32-bit number as a parameter block holds it, least significant byte first.
QByteArray amountBytes(quint32 value) {
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
    return bytes;
}

// The 49 bytes of a sale line, with its first byte: blank, or "-" for the
// correction line.
QByteArray saleLine(char marker) {
    return QByteArray(1, marker) + QByteArray("KASZKA MANNA 1kg") + QByteArray(12, ' ') +
           QByteArray("0\x01", 2) + zeros(4) + QByteArray("szt.") + amountBytes(10000) +
           QByteArray("\x1b"
                      "1") +
           amountBytes(10000);
}

// The five name records in Windows-1250, each after its "1".
QByteArray namesBlock() {
    return QByteArray("1KASZKA MANNA 1kg           0"
                      "1CZEKOLADKI MILKY WAY        "
                      "1CUKIER KRYSZTA\xA3"
                      " BARDZO BIA\xA3"
                      "Y"
                      "1S\xD3"
                      "L KUCHENNA Z WIELICZKI   0"
                      "1BUDY\xD1"
                      " CZEKOLADOWY WINIARY  0");
}

const QByteArray kVatRates("\x16\x07\x00\xFF", 4);
const QByteArray kDisplayText("8.8.8.8.8.8.8.8.8.\n\x1bS");

const QString kRule = QString(48, QLatin1Char('='));

// The correction receipt the emulator prints: the sale line, its correction
// line, the total 0.
QString correctionReceipt() {
    const QString name = QStringLiteral("KASZKA MANNA 1kg").leftJustified(28);
    return QStringLiteral("=============== PARAGON FISKALNY ===============\n") + name +
           QStringLiteral("\n    1,0000 szt. x 100,00 = 100,00\n") + name +
           QStringLiteral(" KOREKTA\n    -1,0000 szt. x 100,00 = -100,00\n"
                          "------------------------------------------------\n"
                          "SUMA PLN 0,00\n"
                          "================ KONIEC PARAGONU ===============\n");
}

// The control printout of a printer that holds no names.
QString emptyControlPrintout() {
    return QStringLiteral("===== WYDRUK KONTROLNY Z BAZY NAZW I STAWEK ====\n"
                          "(baza nazw pusta)\n"
                          "Stawki VAT: nie zapisane\n") +
           kRule + QLatin1Char('\n');
}

const QStringList kNoBox;
const QString kNothingPrinted;

// One failure: the scenario file that brings it about, the menu item or
// toolbar button that meets it, and what the command then shows and leaves.
struct FailureRow {
    const char *name = "";
    QString scenario;
    QString control;
    QStringList boxes;      // every box, word for word; none where it is silent
    QString printout;       // all the printer printed; empty: nothing
    QString requests;       // the command's requests in the emulator's tally
    int lastResult = 0;     // the result of the command's last sequence
    QByteArray paramsStart; // the first bytes of the parameter block afterwards
};

QList<FailureRow> failureRows() {
    const QString receiptFailed = QStringLiteral("Błędny wynik posłania sekwecji");
    return {
        // The receipts: a failing begin or examined sale line stops the
        // command with its fixed text; no later line, no receipt end.
        {
            .name = "block-mode receipt: begin refused, paper out",
            .scenario = "begin-paper-out.txt",
            .control = "SBParagon3",
            .boxes = {"Paragon nie może być wystawiony"},
            .printout = kNothingPrinted,
            .requests = "requests=1 refused-11=1",
            .lastResult = 25,
            .paramsStart = amountBytes(20000) + zeros(45), // the begin block; no sale line
        },
        {
            .name = "correction receipt: begin refused, cover open",
            .scenario = "correction-begin-cover-open.txt",
            .control = "Paragonzkorekt1",
            .boxes = {"Nie można wystawić paragonu"},
            .printout = kNothingPrinted,
            .requests = "requests=1 refused-12=1",
            .lastResult = 25,
            .paramsStart = zeros(49),
        },
        {
            .name = "block-mode receipt: first sale line unanswered, power lost",
            .scenario = "first-sale-line-power-off.txt",
            .control = "Paragon1",
            .boxes = {receiptFailed},
            .printout = kNothingPrinted,
            .requests = "requests=2 clean=1 silent=1",
            .lastResult = 21,
            .paramsStart = saleLine(' '),
        },
        {
            .name = "block-mode receipt: second sale line refused, paper out",
            .scenario = "second-sale-line-paper-out.txt",
            .control = "SBParagon3",
            .boxes = {receiptFailed},
            .printout = kNothingPrinted,
            .requests = "requests=3 clean=2 refused-11=1",
            .lastResult = 25,
            .paramsStart = saleLine(' '),
        },
        {
            .name = "correction receipt: correction line refused, off line",
            .scenario = "correction-line-offline.txt",
            .control = "SBKorekta",
            .boxes = {receiptFailed},
            .printout = kNothingPrinted,
            .requests = "requests=3 clean=2 refused-13=1",
            .lastResult = 25,
            .paramsStart = saleLine('-'),
        },
        // Its first line's result is not examined: the receipt goes on to its
        // end, and the last result is that of the end.
        {
            .name = "correction receipt: first line's answer broken, not examined",
            .scenario = "correction-first-line-broken.txt",
            .control = "SBKorekta",
            .boxes = kNoBox,
            .printout = correctionReceipt(),
            .requests = "requests=5 clean=4 broken=1",
            .lastResult = 0,
            .paramsStart = saleLine('-'),
        },

        // The receipt's end is not examined: no box, whatever the printer did.
        {
            .name = "block-mode receipt: print refused at its end, paper out, not examined",
            .scenario = "receipt-end-paper-out.txt",
            .control = "SBParagon3",
            .boxes = kNoBox,
            .printout = kNothingPrinted,
            .requests = "requests=5 clean=4 refused-11=1",
            .lastResult = 25,
            .paramsStart = saleLine(' '),
        },
        {
            .name = "block-mode receipt: end of lines refused, the print sent all the same",
            .scenario = "receipt-lines-end-refused.txt",
            .control = "Paragon1",
            .boxes = kNoBox,
            .printout = kNothingPrinted,
            .requests = "requests=5 clean=3 refused-6=1 refused-13=1",
            .lastResult = 25,
            .paramsStart = saleLine(' '),
        },

        // The control printout: the names' result is not examined, the box
        // carries the printout's.
        {
            .name = "control printout refused, paper out",
            .scenario = "control-printout-paper-out.txt",
            .control = "SBStawki",
            .boxes = {"Wystąpił błąd nr 25."},
            .printout = kNothingPrinted,
            .requests = "requests=2 clean=1 refused-11=1",
            .lastResult = 25,
            .paramsStart = namesBlock(),
        },
        {
            .name = "names NAKed, not examined: the control printout follows",
            .scenario = "names-nak.txt",
            .control = "Stawki",
            .boxes = kNoBox,
            .printout = emptyControlPrintout(),
            .requests = "requests=2 clean=1 nak=1",
            .lastResult = 0,
            .paramsStart = namesBlock(),
        },
        {
            .name = "names NAKed, control printout refused: its number in the box",
            .scenario = "names-nak-printout-cover-open.txt",
            .control = "SBStawki",
            .boxes = {"Wystąpił błąd nr 25."},
            .printout = kNothingPrinted,
            .requests = "requests=2 nak=1 refused-12=1",
            .lastResult = 25,
            .paramsStart = namesBlock(),
        },

        // The VAT commands, with their own prefixes.
        {
            .name = "VAT rates write NAKed",
            .scenario = "vat-write-nak.txt",
            .control = "SBStawkiVat",
            .boxes = {"Podczas zapisu stawek VAT wystąpił błąd nr 24."},
            .printout = kNothingPrinted,
            .requests = "requests=1 nak=1",
            .lastResult = 24,
            .paramsStart = kVatRates,
        },
        {
            .name = "VAT rates write refused, cover open",
            .scenario = "vat-write-cover-open.txt",
            .control = "Wprowadstawki1",
            .boxes = {"Podczas zapisu stawek VAT wystąpił błąd nr 25."},
            .printout = kNothingPrinted,
            .requests = "requests=1 refused-12=1",
            .lastResult = 25,
            .paramsStart = kVatRates,
        },
        // Carried out (its record is on the paper), the answer broken on the way.
        {
            .name = "VAT rates read, answer broken",
            .scenario = "vat-read-broken.txt",
            .control = "SBOdczytajStawki",
            .boxes = {"Podczas odczytu stawek VAT wystąpił błąd nr 23."},
            .printout = "[odczyt stawek VAT: nie zapisane]\n",
            .requests = "requests=1 broken=1",
            .lastResult = 23,
            .paramsStart = zeros(49),
        },
        {
            .name = "VAT rates read refused, off line",
            .scenario = "vat-read-offline.txt",
            .control = "SBOdczytajStawki",
            .boxes = {"Podczas odczytu stawek VAT wystąpił błąd nr 25."},
            .printout = kNothingPrinted,
            .requests = "requests=1 refused-13=1",
            .lastResult = 25,
            .paramsStart = zeros(49),
        },

        {
            .name = "daily report refused",
            .scenario = "report-refused.txt",
            .control = "Raportdobowy1",
            .boxes = {"Wystąpił błąd nr 25."},
            .printout = kNothingPrinted,
            .requests = "requests=1 refused-5=1",
            .lastResult = 25,
            .paramsStart = zeros(49),
        },
        {
            .name = "display test unanswered, power lost",
            .scenario = "display-power-off.txt",
            .control = "Wyswietlacz",
            .boxes = {"Wystąpił błąd nr 21."},
            .printout = kNothingPrinted,
            .requests = "requests=1 silent=1",
            .lastResult = 21,
            .paramsStart = kDisplayText,
        },
    };
}

// The emulator takes only files of its user's own, reached through no link.
// On Linux it follows a copy under the temporary directory: the build tree
// may be another user's (the ordinary-user stage). Under Wine the emulator
// is the Linux one and the build tree the user's own: it reads the file
// where the build put it.
class ScenarioCopy {
  public:
    explicit ScenarioCopy(const QString &name) : built_(SCENARIO_DIR "/" + name.toStdString()) {
#ifdef _WIN32
        path_ = built_;
        ready_ = std::filesystem::is_regular_file(harness::windowsPath(built_), failure_);
#else
        path_ = harness::uniqueTempPath("scenario");
        ready_ = std::filesystem::copy_file(built_, path_, failure_);
#endif
    }
    ~ScenarioCopy() {
#ifndef _WIN32
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
#endif
    }
    ScenarioCopy(const ScenarioCopy &) = delete;
    ScenarioCopy &operator=(const ScenarioCopy &) = delete;

    // Whether the file is there for the emulator; why not, when it is not.
    bool ready() const { return ready_; }
    std::string failure() const { return built_ + ": " + failure_.message(); }
    const std::string &path() const { return path_; }

  private:
    std::string built_; // where the build put it
    std::string path_;
    bool ready_ = false;
    std::error_code failure_;
};

} // namespace

Q_DECLARE_METATYPE(FailureRow)

class FailureScenarios : public QObject {
    Q_OBJECT

    LineWindow line;
    std::unique_ptr<ModalBoxes> boxes;

  private slots:
    void init() { boxes = std::make_unique<ModalBoxes>(); }

    void cleanup() {
        line.stop();
        boxes.reset();
    }

    void eachFailureFromItsScenario_data() {
        QTest::addColumn<FailureRow>("row");
        for (const FailureRow &row : failureRows()) {
            QTest::newRow(row.name) << row;
        }
    }

    void eachFailureFromItsScenario() {
        QFETCH(FailureRow, row);

        const ScenarioCopy rules(row.scenario);
        QVERIFY2(rules.ready(), rules.failure().c_str());
        const bool started = line.start({"--scenario", rules.path()}); // Com2 on its line
        TForm1 *form = line.form();
        QVERIFY2(started,
                 form ? qPrintable(form->panelText(0) + QLatin1Char(' ') + form->panelText(1))
                      : "no window");
        const auto before = line.emulator().tally();
        QVERIFY(before);

        QVERIFY(fireControl(form, row.control));

        // The tally comes after every printout of the requests it counts.
        const auto after = line.emulator().tally();
        QVERIFY(after);
        QStringList shown;
        for (const SeenBox &box : boxes->seen()) {
            shown.append(box.text);
        }
        QCOMPARE(shown, row.boxes);
        QCOMPARE(countsOf(since(*after, *before)), row.requests);
        QCOMPARE(QString::fromStdString(line.emulator().printout()), row.printout);
        const SharedExchange &exchange = form->session().exchange();
        QCOMPARE(int(exchange.lastResult), row.lastResult);
        const QByteArray paramsStart(reinterpret_cast<const char *>(exchange.paramBuffer.data()),
                                     row.paramsStart.size());
        QCOMPARE(paramsStart.toHex(' '), row.paramsStart.toHex(' '));
    }
};

QTEST_MAIN(FailureScenarios)
#include "tst_failure_scenarios.moc"
