// printer-panel on Windows (under Wine) against printer-emulator.exe through
// its named pipe, with kestrane.dll on a socket:// line to the emulator: a
// receipt the library prints appears on the panel's paper, and the panel's
// paper-out switch changes the status byte the library reads; the fault
// boxes show the emulator's values.
#include "PrinterPanel.h"

#include "harness/windows_printer_emulator.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The two blocks of a sequence, as the bench hands them to the library.
struct Blocks {
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> params{};
};

int send(const printer::SequenceFormat &format, Blocks &blocks) {
    return RSSequence(format.number, format.mode, format.paramLength, blocks.answer.data(),
                      blocks.params.data());
}

// The status byte through the library; -1 when the request failed.
int statusByte() {
    Blocks blocks;
    return send(printer::kStatusRequest, blocks) == KESTRANE_OK ? blocks.answer[0] : -1;
}

// A sale line of the receipt: name, quantity in ten-thousandths, price in grosze.
void writeSaleLine(Blocks &blocks, const std::string &name, std::uint32_t quantity,
                   std::uint32_t price) {
    namespace r = printer::sale_record;
    auto &record = blocks.params;
    std::fill(record.begin(), record.begin() + r::kSize, ' ');
    record[r::kMarker] = r::kSaleMarker;
    std::copy(name.begin(), name.end(), record.begin() + r::kName);
    record[r::kTaxGroup] = r::kTaxGroupByte;
    record[r::kFlags] = r::kFlagsByte;
    std::fill_n(record.begin() + r::kReserved, r::kReservedSize, 0);
    for (std::size_t i = 0; i < r::kNumberSize; ++i) {
        record[r::kQuantity + i] = static_cast<std::uint8_t>(quantity >> (8 * i));
        record[r::kPrice + i] = static_cast<std::uint8_t>(price >> (8 * i));
    }
    record[r::kPriceEscape] = r::kPriceEscapeByte;
    record[r::kPriceMarker] = r::kPriceMarkerByte;
}

// The bounds of what is painted on an image in other colours than its
// background: empty when nothing is.
QRect inkOf(const QImage &image, const QColor &background) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.lightness() - background.lightness()) > 96) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace

class PanelWindowsTest : public QObject {
    Q_OBJECT

    std::string folder; // the emulator's paper and messages, a Unix path
    std::unique_ptr<harness::WindowsPrinterEmulator> emulator;
    std::unique_ptr<PrinterPanel> panel;

  private slots:
    // For scripts/test-windows-panel.sh, which runs it on Qt's Windows platform.
    void initTestCase() {
        qInfo("platform: %s", qPrintable(QGuiApplication::platformName()));
        qInfo("style: %s", qPrintable(QApplication::style()->name()));
    }

    void init() {
        const std::string which =
            std::to_string(::GetCurrentProcessId()) + "-" + QTest::currentTestFunction();
        const std::string pipe = "printer-panel-test-" + which;
        folder = std::string(TEST_WORK_DIR) + "/" + which;
        emulator = std::make_unique<harness::WindowsPrinterEmulator>(
            PRINTER_EMULATOR_EXE, folder, "--listen 127.0.0.1:0 --control " + pipe);
        const auto line = emulator->lineName();
        QVERIFY2(line.has_value(), emulator->messages().c_str());
        // The library reads it with getenv, from the C runtime's environment.
        ::_putenv_s("KESTRANE_COM2", line->c_str());
        if (iInitializePort(2, 9600, 1, 1) > 0) {
            std::array<char, KESTRANE_BLOCK_SIZE> text{};
            char *message = text.data();
            std::int32_t number = 0;
            IsError(&message, &number);
            QFAIL(qPrintable(QStringLiteral("open of %1: %2 %3")
                                 .arg(QString::fromStdString(*line))
                                 .arg(number)
                                 .arg(QString::fromLocal8Bit(text.data()))));
        }
        panel = std::make_unique<PrinterPanel>(QString::fromStdString(pipe));
        panel->show();
        QTRY_VERIFY(panel->connection->isConnected());
        QTRY_COMPARE(panel->lamps->status(), 0x20);
    }

    void cleanup() {
        panel.reset();
        UnInitializePort();
        if (emulator && emulator->interrupt()) {
            QVERIFY(emulator->ended(std::chrono::seconds(10)));
        }
        emulator.reset();
        std::filesystem::remove_all(harness::windowsPath(folder));
    }

    void receiptAppearsOnThePaper() {
        Blocks blocks;
        blocks.params = {0x20, 0x4E, 0, 0}; // the total, 200,00 zł
        QCOMPARE(send(printer::kBeginReceipt, blocks), KESTRANE_OK);
        writeSaleLine(blocks, "S\xD3L KAMIENNA", 20000, 10000); // "SÓL" in Windows-1250
        QCOMPARE(send(printer::kSaleLine, blocks), KESTRANE_OK);
        QCOMPARE(send(printer::kEndReceiptLines, blocks), KESTRANE_OK);
        QCOMPARE(send(printer::kCloseReceipt, blocks), KESTRANE_OK);
        QTRY_VERIFY(panel->paper->toPlainText().contains(QStringLiteral("SÓL KAMIENNA")));
        QTRY_VERIFY(panel->paper->toPlainText().endsWith(PaperRoll::kTearOffLine));
        // A receipt printed since the last daily report: bit 0 lit.
        QTRY_COMPARE(panel->lamps->status(), 0x21);
    }

    // Clicked as a program clicks it: Qt's offscreen platform under Wine has
    // no fonts, and the switch no size to aim a mouse at.
    void paperOutSwitchChangesTheStatusByteTheLibraryReads() {
        panel->paperOut->click();
        QTRY_COMPARE(panel->lamps->status(), 0x60);
        QCOMPARE(statusByte(), 0x60);
        panel->paperOut->click();
        QTRY_COMPARE(panel->lamps->status(), 0x20);
        QCOMPARE(statusByte(), 0x20);
    }

    // The fault boxes show the emulator's values: as their text (in the
    // locale's decimal sign) and, where the platform has fonts, painted
    // inside the box, where the user reads them.
    void faultBoxesShowTheEmulatorsValues() {
        const struct {
            QAbstractSpinBox *box;
            const char *command;
            double value;
            QString shown;
        } cases[] = {
            {panel->nakRate, "nak-rate 0.125", 0.125, QStringLiteral("0.125")},
            {panel->silentRate, "silent-rate 0.25", 0.25, QStringLiteral("0.250")},
            {panel->corruptRate, "corrupt-rate 0.375", 0.375, QStringLiteral("0.375")},
            {panel->garbageRate, "garbage-rate 0.5", 0.5, QStringLiteral("0.500")},
            {panel->delay, "delay 40", 40, QStringLiteral("40 ms")},
        };
        for (const auto &c : cases) {
            // Sent past the boxes: the emulator's answer is what they show.
            panel->connection->send(QString::fromLatin1(c.command));
        }
        const bool painted = QGuiApplication::platformName() != QStringLiteral("offscreen");
        for (const auto &c : cases) {
            const auto value = [&c] {
                const auto *rate = qobject_cast<QDoubleSpinBox *>(c.box);
                return rate ? rate->value() : qobject_cast<QSpinBox *>(c.box)->value();
            };
            QTRY_COMPARE(value(), c.value);
            QCOMPARE(c.box->text().replace(QLatin1Char(','), QLatin1Char('.')), c.shown);
            if (painted) {
                auto *edit = c.box->findChild<QLineEdit *>();
                QVERIFY(edit);
                const QRect ink =
                    inkOf(edit->grab().toImage(), edit->palette().color(QPalette::Base));
                const QFontMetrics metrics(edit->font());
                QVERIFY2(ink.height() >= metrics.ascent() / 2 &&
                             ink.width() >= metrics.horizontalAdvance(c.box->text()) / 2,
                         qPrintable(QStringLiteral("%1: \"%2\" painted as %3x%4 px in the box")
                                        .arg(c.box->objectName(), c.box->text())
                                        .arg(ink.width())
                                        .arg(ink.height())));
            }
        }
    }
};

QTEST_MAIN(PanelWindowsTest)
#include "tst_panel_windows.moc"
