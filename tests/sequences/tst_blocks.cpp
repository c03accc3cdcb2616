// The bytes the printer commands hand to the library: the begin block, the
// sale item record, the names database, the VAT rates and the display text;
// which block is zeroed before which sequence, and what earlier commands leave
// behind in the bytes a command does not write.
#include "CommandDriver.h"
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "ScriptedCommands.h"

#include "session/TextField.h"

#include <QTest>

#include <algorithm>
#include <memory>

using scripted::Call;

namespace {

// Upper bound of the whole-block comparisons. bytesOf does not check its range, so a block must
// hold at least this many bytes.
constexpr std::size_t kBlock = 256;

QByteArray blanks(int n) {
    return QByteArray(n, ' ');
}

// The sale item record, written out byte by byte.
QByteArray saleRecord() {
    // The pieces add up to 1 + 16 + 12 + 1 + 1 + 4 + 4 + 4 + 1 + 1 + 4 = 49 bytes, the length
    // sequence 6 is issued with. Numbers are little-endian: 10000 is 0x2710 and stands as 10 27 00
    // 00.
    return QByteArray::fromHex("20"                               // sale line
                               "4B41535A4B41204D414E4E4120316B67" // KASZKA MANNA 1kg
                               "202020202020202020202020"         // 12 blanks
                               "30"
                               "01"
                               "00000000" // fixed
                               "737A742E" // szt.
                               "10270000" // 10000
                               "1B"
                               "31"         // ESC '1'
                               "10270000"); // 10000
}

// Five records of 29 bytes, 145 in all: a leading '1' and 28 bytes behind it. The last byte is '0'
// in records 1, 4 and 5, a blank in record 2, and the final letter of the name in record 3, which
// fills its record completely. A \x escape swallows every hex digit that follows it, so a changed
// name with 0-9 or A-F right behind an escape needs a split literal.
QByteArray namesBlock() {
    return QByteArray("1KASZKA MANNA 1kg") + blanks(11) + "0" +           //
           QByteArray("1CZEKOLADKI MILKY WAY") + blanks(8) +              //
           QByteArray("1CUKIER KRYSZTA\xA3 BARDZO BIA\xA3Y") +            //
           QByteArray("1S\xD3L KUCHENNA Z WIELICZKI") + blanks(3) + "0" + //
           QByteArray("1BUDY\xD1 CZEKOLADOWY WINIARY") + blanks(2) + "0";
}

// Nine times "8." plus newline, ESC and 'S' make 21 bytes, the length given with sequence 82.
const QByteArray kDisplayText("8.8.8.8.8.8.8.8.8.\n\x1BS");
// Built from hex because of the zero in the third byte: a plain string literal would end there and
// leave two bytes.
const QByteArray kVatRates = QByteArray::fromHex("160700FF");

QByteArray zeros(std::size_t n) {
    return QByteArray(static_cast<qsizetype>(n), '\0');
}

// One scripted step: the library returns the result and writes the answer bytes to the front of
// the answer block, leaving the bytes behind them alone. Steps are used up in the order they were
// queued, one per sequence.
scripted::SequenceStep answering(std::vector<unsigned char> answer, int result = 0) {
    return scripted::SequenceStep{result, std::move(answer), {}};
}

} // namespace

// Each test works on a newly created window with the port open. It compares the copies of both
// blocks recorded with every call, so it sees what a sequence was handed even after later steps
// have overwritten the live blocks. Answers have to be queued before the command runs.
class Blocks : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;
    std::unique_ptr<ModalBoxes> boxes;

    // Both blocks full of leftovers from an imagined earlier command.
    void dirtyBlocks() {
        // The two seeds keep the blocks apart: byte 0 is 0x11 in one and 0x53 in the other, so
        // bytes from the wrong block show too.
        form->session().exchange().paramBuffer = patternBlock(0x11);
        form->session().exchange().answerBuffer = patternBlock(0x52);
    }

    bool run(const QString &control) {
        // Drops the calls of port opening and of earlier commands, so index 0 is the first
        // sequence of this command. Queued steps and the contents of the blocks stay, which the
        // tests that run several commands rely on.
        scripted::clearCalls();
        return fireControl(form, control);
    }

  private slots:
    void init() {
        form = fixture.create();
        boxes = std::make_unique<ModalBoxes>();
        // When this check fails Qt Test skips the test function, so no command is tried on a
        // closed port.
        QVERIFY(openPortThroughMenu(form));
    }
    void cleanup() {
        boxes.reset();
        fixture.destroy();
    }

    void beginBlock_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("total");
        // Two sale lines of 10000 make 20000, which is 0x4E20 and goes out low byte first as 20 4E
        // 00 00. In the correction receipt the second line takes the first one back, hence 0.
        QTest::newRow("block mode, 20000")
            << QString("SBParagon3") << QByteArray::fromHex("204E0000");
        QTest::newRow("correction, 0")
            << QString("Paragonzkorekt1") << QByteArray::fromHex("00000000");
    }
    void beginBlock() {
        QFETCH(QString, control);
        QFETCH(QByteArray, total);
        dirtyBlocks();
        QVERIFY(run(control));
        // Taken as a copy: sequenceCalls() returns a temporary vector, and a reference to its
        // element would dangle after this statement.
        const Call begin = sequenceCalls().at(0);
        QCOMPARE(begin.args, (std::vector<std::int32_t>{32, 1, 4}));
        QCOMPARE(bytesOf(begin.params, 0, 4), total);
        // Only the first four bytes carry the total; the zeros behind them show that the whole
        // block was cleared, not just the part in use.
        QCOMPARE(bytesOf(begin.params, 4, kBlock), zeros(kBlock - 4));
        QCOMPARE(bytesOf(begin.answerBefore, 0, kBlock), zeros(kBlock));
    }

    void blockModeSaleLines() {
        dirtyBlocks();
        QVERIFY(run("Paragon1"));
        const auto calls = sequenceCalls();
        // Begin, two sale lines, 7 and 36. A mismatch leaves the test here, which keeps the
        // unchecked indexing below within the vector.
        QCOMPARE(calls.size(), std::size_t(5));
        for (int line : {1, 2}) {
            QCOMPARE(calls[line].args, (std::vector<std::int32_t>{6, 0, 49}));
            QCOMPARE(bytesOf(calls[line].params, 0, 49), saleRecord());
            QCOMPARE(bytesOf(calls[line].params, 49, kBlock), zeros(kBlock - 49));
        }
    }

    void correctionLineDiffersInFirstByteOnly() {
        dirtyBlocks();
        QVERIFY(run("SBKorekta"));
        const auto calls = sequenceCalls();
        QCOMPARE(calls.size(), std::size_t(5));
        QCOMPARE(bytesOf(calls[1].params, 0, kBlock), saleRecord() + zeros(kBlock - 49));
        QByteArray correction = saleRecord();
        // The minus sign, 0x2D, takes the place of the blank, 0x20; comparing the whole block
        // afterwards proves that no other byte changed.
        correction[0] = '-';
        QCOMPARE(bytesOf(calls[2].params, 0, kBlock), correction + zeros(kBlock - 49));
        QCOMPARE(calls[2].args, (std::vector<std::int32_t>{6, 0, 49}));
    }

    // The receipt end goes out without parameters over the last sale line, and
    // the answer block is zeroed before 36 only: not before the sale lines,
    // not before 7. Both receipts end the same way.
    void receiptAnswersAndEnd_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("lastLine");
        QByteArray correction = saleRecord();
        correction[0] = '-';
        QTest::newRow("block mode") << QString("SBParagon3") << saleRecord();
        QTest::newRow("correction") << QString("SBKorekta") << correction;
    }
    void receiptAnswersAndEnd() {
        QFETCH(QString, control);
        QFETCH(QByteArray, lastLine);
        // Answers for the first four sequences; 36 finds the queue empty and gets the default
        // result 0. The later answers are shorter than the first, so its tail stays visible: A1 A2
        // A3 becomes B1 A2 A3, then C1 A2 A3. Zeroing in between would turn the second and third
        // bytes into 00.
        scripted::queueSequence(answering({0xA1, 0xA2, 0xA3}));
        scripted::queueSequence(answering({0xB1}));
        scripted::queueSequence(answering({0xC1}));
        scripted::queueSequence(answering({0xD1, 0xD2}));
        QVERIFY(run(control));
        const auto calls = sequenceCalls();
        QCOMPARE(calls.size(), std::size_t(5));
        QCOMPARE(bytesOf(calls[1].answerBefore, 0, 4), QByteArray::fromHex("A1A2A300"));
        QCOMPARE(bytesOf(calls[2].answerBefore, 0, 4), QByteArray::fromHex("B1A2A300"));
        QCOMPARE(calls[3].args, (std::vector<std::int32_t>{7, 0, 0}));
        QCOMPARE(bytesOf(calls[3].answerBefore, 0, 4), QByteArray::fromHex("C1A2A300"));
        // Length 0 does not mean an empty block: the sale line written last is still in it when 7
        // and 36 go out.
        QCOMPARE(bytesOf(calls[3].params, 0, 49), lastLine);
        QCOMPARE(calls[4].args, (std::vector<std::int32_t>{36, 1, 0}));
        QCOMPARE(bytesOf(calls[4].answerBefore, 0, kBlock), zeros(kBlock));
        QCOMPARE(bytesOf(calls[4].params, 0, 49), lastLine);
        // After the receipt the blocks hold what the last steps left.
        QCOMPARE(bytesOf(form->session().exchange().paramBuffer, 0, 49), lastLine);
    }

    // A field holds the text's Windows-1250 bytes from its first byte and
    // blanks behind them, never a byte past its width.
    void blankFilledField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        // The field is 10 bytes wide: five letters and blanks leave five blanks to fill.
        QTest::newRow("Polish letters")
            << QStringLiteral("SÓL Ł") << QByteArray("S\xD3L \xA3     ");
        // Ten characters give exactly ten bytes, with no room for a blank or a terminator. In
        // UTF-8 the same text would take 15 bytes.
        QTest::newRow("exact fit")
            << QStringLiteral("BUDYŃ ŻÓŁĆ") << QByteArray("BUDY\xD1 \xAF\xD3\xA3\xC6");
        QTest::newRow("empty") << QString() << blanks(10);
    }
    void blankFilledField() {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        const auto bytes = text_field::blankFilledField<10>(text);
        // The length is passed explicitly because the field has no terminating zero to stop at.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), 10), field);
    }

    void correctionMarkStaysUntilTheNextReceipt() {
        QVERIFY(run("Paragonzkorekt1"));
        // 0x2D is the '-' of the correction line, left in place because the receipt's end writes
        // no parameters.
        QCOMPARE(form->session().exchange().paramBuffer[0], std::uint8_t(0x2D));
        QVERIFY(run("SBRaport")); // writes no parameters
        QCOMPARE(form->session().exchange().paramBuffer[0], std::uint8_t(0x2D));
        QVERIFY(run("SBParagon3"));
        const auto calls = sequenceCalls();
        // Checked from byte 4 on, since the first four hold the new receipt's total.
        QCOMPARE(bytesOf(calls[0].params, 4, kBlock), zeros(kBlock - 4));
        // Both lines start with the sale mark again. The low byte of the total 20000 is 0x20 as
        // well.
        QCOMPARE(calls[1].params[0], 0x20);
        QCOMPARE(calls[2].params[0], 0x20);
    }

    void namesDatabaseBlock() {
        dirtyBlocks();
        // Sequence 63 returns 24 here, yet two calls are expected: its result does not stop the
        // control printout.
        scripted::queueSequence(answering({0xE1, 0xE2}, 24));
        QVERIFY(run("SBStawki"));
        const auto calls = sequenceCalls();
        QCOMPARE(calls.size(), std::size_t(2));
        const Call &names = calls[0];
        QCOMPARE(names.args, (std::vector<std::int32_t>{63, 0, 145}));
        const QByteArray block = bytesOf(names.params, 0, 145);
        QCOMPARE(block, namesBlock());
        QVERIFY(!block.contains('\0'));
        // Records start at bytes 0, 29, 58, 87 and 116.
        for (int record = 0; record < 5; ++record) {
            QCOMPARE(block[29 * record], '1');
        }
        // The Polish letters, one Windows-1250 byte each.
        const auto text = [&](int record, int position) {
            // Records count from 1 and positions from 0, behind the leading '1': text(3, 14) is
            // byte 29 * 2 + 1 + 14 = 73, the last letter of the second word.
            return std::uint8_t(block[29 * (record - 1) + 1 + position]);
        };
        QCOMPARE(text(3, 14), std::uint8_t(0xA3));
        QCOMPARE(text(3, 26), std::uint8_t(0xA3));
        QCOMPARE(text(4, 1), std::uint8_t(0xD3));
        QCOMPARE(text(5, 4), std::uint8_t(0xD1));
        // Without the cast a signed char of 0xA3 would be -93 and never exceed 0x7F. The count of
        // 4 rules out two-byte letters and stray ones.
        QCOMPARE(std::count_if(block.begin(), block.end(),
                               [](char c) { return std::uint8_t(c) > 0x7F; }),
                 4);
        QCOMPARE(bytesOf(names.params, 145, kBlock), zeros(kBlock - 145));
        QCOMPARE(bytesOf(names.answerBefore, 0, kBlock), zeros(kBlock));

        // The printout follows with the same blocks, nothing zeroed in between.
        const Call &printout = calls[1];
        QCOMPARE(printout.args, (std::vector<std::int32_t>{81, 1, 0}));
        // The whole block is compared although 81 is issued with length 0, so the names are shown
        // to be still there.
        QCOMPARE(printout.params, names.params);
        QCOMPARE(bytesOf(printout.answerBefore, 0, 3), QByteArray::fromHex("E1E200"));
    }

    // The VAT write and the display test write their bytes only and zero
    // nothing: the rest of both blocks goes out as it was.
    void blocksWrittenOverLeftovers_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("args");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("VAT rates write")
            << QString("SBStawkiVat") << QList<int>{68, 1, 4} << kVatRates;
        QTest::newRow("display test")
            << QString("SBWyswietlacz") << QList<int>{82, 1, 21} << kDisplayText;
    }
    void blocksWrittenOverLeftovers() {
        QFETCH(QString, control);
        QFETCH(QList<int>, args);
        QFETCH(QByteArray, bytes);
        dirtyBlocks();
        // Copies, because the command writes into the live blocks.
        const Block paramsBefore = form->session().exchange().paramBuffer;
        const Block answerBefore = form->session().exchange().answerBuffer;
        QVERIFY(run(control));
        const auto calls = sequenceCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(QList<int>(calls[0].args.begin(), calls[0].args.end()), args);
        const std::size_t n = std::size_t(bytes.size());
        QCOMPARE(bytesOf(calls[0].params, 0, n), bytes);
        // From n on the leftovers must have survived; zeros here would mean that the command had
        // started to clear the block.
        QCOMPARE(bytesOf(calls[0].params, n, kBlock), bytesOf(paramsBefore, n, kBlock));
        QCOMPARE(bytesOf(calls[0].answerBefore, 0, kBlock), bytesOf(answerBefore, 0, kBlock));
    }

    // The report and the VAT read zero the answer block and send no
    // parameters, whatever the parameter block holds.
    void parameterlessCommands_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QList<int>>("args");
        QTest::newRow("daily report") << QString("Raportdobowy1") << QList<int>{37, 1, 0};
        QTest::newRow("VAT rates read") << QString("SBOdczytajStawki") << QList<int>{208, 10, 0};
    }
    void parameterlessCommands() {
        QFETCH(QString, control);
        QFETCH(QList<int>, args);
        dirtyBlocks();
        const Block paramsBefore = form->session().exchange().paramBuffer;
        scripted::queueSequence(answering({0x16, 0x07, 0x00, 0xFF}));
        QVERIFY(run(control));
        const auto calls = sequenceCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(QList<int>(calls[0].args.begin(), calls[0].args.end()), args);
        QCOMPARE(bytesOf(calls[0].answerBefore, 0, kBlock), zeros(kBlock));
        QCOMPARE(bytesOf(calls[0].params, 0, kBlock), bytesOf(paramsBefore, 0, kBlock));
        // Checked once more on the live block, after the command has finished, while the recorded
        // copy shows it as of the call.
        QCOMPARE(form->session().exchange().paramBuffer, paramsBefore);
        // What the library answered stays where it put it.
        QCOMPARE(bytesOf(form->session().exchange().answerBuffer, 0, 5),
                 QByteArray::fromHex("160700FF00"));
    }

    // Commands one after another, as an operator runs them.
    void vatWriteAfterNamesDatabase() {
        // The empty step is for 63, so that 33 34 answers 81, the second sequence of SBStawki. The
        // VAT write then runs on an empty queue.
        scripted::queueSequence(answering({}));
        scripted::queueSequence(answering({0x33, 0x34}));
        QVERIFY(run("SBStawki"));
        QVERIFY(run("Wprowadstawki1"));
        const Call vat = sequenceCalls().at(0);
        QCOMPARE(vat.args, (std::vector<std::int32_t>{68, 1, 4}));
        // The four rates cover "1KAS" of the first record, and the rest goes on from "ZKA MANNA
        // 1kg".
        QCOMPARE(bytesOf(vat.params, 0, 145), kVatRates + namesBlock().mid(4));
        QCOMPARE(bytesOf(vat.params, 145, kBlock), zeros(kBlock - 145));
        // Handed over as the control printout left it.
        QCOMPARE(bytesOf(vat.answerBefore, 0, 3), QByteArray::fromHex("333400"));
    }

    void displayTestAfterNamesDatabase() {
        scripted::queueSequence(answering({}));
        scripted::queueSequence(answering({0x81, 0x82}));
        QVERIFY(run("Stawki"));
        QVERIFY(run("Wyswietlacz"));
        const Call display = sequenceCalls().at(0);
        QCOMPARE(display.args, (std::vector<std::int32_t>{82, 1, 21}));
        // The 21 bytes cover the first record's '1', its name and four blanks; seven blanks and
        // the closing '0' of that record remain, followed by the other four records.
        QCOMPARE(bytesOf(display.params, 0, 145), kDisplayText + namesBlock().mid(21));
        QCOMPARE(bytesOf(display.answerBefore, 0, 3), QByteArray::fromHex("818200"));
    }

    void dailyReportAfterDisplayTest() {
        // Goes to the display test. Its bytes must be gone when the report is issued, whereas the
        // display text in the parameter block stays.
        scripted::queueSequence(answering({0x91, 0x92}));
        QVERIFY(run("SBWyswietlacz"));
        QVERIFY(run("SBRaport"));
        const Call report = sequenceCalls().at(0);
        QCOMPARE(report.args, (std::vector<std::int32_t>{37, 1, 0}));
        QCOMPARE(bytesOf(report.params, 0, 21), kDisplayText);
        QCOMPARE(bytesOf(report.answerBefore, 0, kBlock), zeros(kBlock));
    }

    // Closing and opening the port again touches neither block.
    void portCycleKeepsBlocks() {
        // A nonzero answer, so that clearing the block during the cycle could not go unnoticed.
        scripted::queueSequence(answering({0x71, 0x72, 0x73}));
        QVERIFY(run("SBWyswietlacz"));
        const Block params = form->session().exchange().paramBuffer;
        const Block answer = form->session().exchange().answerBuffer;
        // The last result has to outlive the cycle as well, so closing and opening the port must
        // not store one of their own that differs.
        const std::uint8_t last = form->session().exchange().lastResult;
        form->ZamknijPort->trigger();
        QVERIFY(!form->session().portOpened());
        QVERIFY(openPortThroughMenu(form));
        QCOMPARE(form->session().exchange().paramBuffer, params);
        QCOMPARE(form->session().exchange().answerBuffer, answer);
        QCOMPARE(form->session().exchange().lastResult, last);
        QCOMPARE(bytesOf(form->session().exchange().answerBuffer, 0, 3),
                 QByteArray::fromHex("717273"));
    }
};

// The Q_OBJECT class is defined in a source file, so its generated moc code has to be included
// below, after the class.
QTEST_MAIN(Blocks)
#include "tst_blocks.moc"
