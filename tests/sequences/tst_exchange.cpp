// What every printer command shares: AmountByte, the fields cleared before
// anything else, and the refusal while the port is closed.
#include "CommandDriver.h"
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "ScriptedCommands.h"
#include "session/SharedExchange.h"

#include <QLineEdit>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// The eleven fields a printer command resets. fillWindow numbers them in this order and
// clearedState checks them in it, so a field added here is covered by both.
QList<QLineEdit *> displayFields(TForm1 *form) {
    return {form->EditLicznik,  form->EditTNad,     form->EditTOdb,   form->EditBledy,
            form->EditStatusOK, form->EditStatusBe, form->EditZlaOdp, form->EditNak,
            form->EditStZmiana, form->EditStatus,   form->EditCzas};
}

// Gives every panel and field a value that clearing must change: the fields get 1 to 11, never
// "0", so one that a command skips cannot pass for a cleared one.
void fillWindow(TForm1 *form) {
    form->setPanelText(0, QStringLiteral("Numer błędu: 7"));
    form->setPanelText(1, QStringLiteral("tekst błędu"));
    int n = 1;
    for (QLineEdit *field : displayFields(form)) {
        field->setText(QString::number(n++));
    }
}

// Panels empty and every display field "0"; the first difference otherwise.
QString clearedState(TForm1 *form) {
    for (int panel : {0, 1}) {
        if (!form->panelText(panel).isEmpty()) {
            return QStringLiteral("panel %1: %2").arg(panel).arg(form->panelText(panel));
        }
    }
    for (QLineEdit *field : displayFields(form)) {
        if (field->text() != QLatin1String("0")) {
            return field->objectName() + QStringLiteral(": ") + field->text();
        }
    }
    // Empty means cleared. Tests compare the result with QString(), so a failure prints the
    // offending panel or field with its text.
    return {};
}

} // namespace

class Exchange : public QObject {
    Q_OBJECT

    FormFixture fixture;
    // Borrowed from the fixture, and valid only between init() and cleanup().
    TForm1 *form = nullptr;
    std::unique_ptr<ModalBoxes> boxes;

    // One row per control, named after it. It stands outside the slots so that Qt Test does not
    // run it as a test of its own.
    void everyControl() {
        QTest::addColumn<QString>("control");
        for (const QString &control : printerCommandControls()) {
            QTest::newRow(qPrintable(control)) << control;
        }
    }

  private slots:
    // Qt Test calls this before every data row, not just every test function, so each row starts
    // with a newly created window and no boxes seen.
    void init() {
        form = fixture.create();
        boxes = std::make_unique<ModalBoxes>();
    }
    // Undoes init() in reverse order: the box watcher goes first, then the window.
    void cleanup() {
        boxes.reset();
        fixture.destroy();
    }

    void amountByte_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("byte");
        // Spreads one value over four rows, n = 1 to 4, with bytes[n - 1] expected. n counts from
        // the least significant byte: 20000 is 0x4E20, so n=1 gives 0x20, n=2 gives 0x4E and the
        // rest 0.
        const auto rows = [](const char *name, qint32 value, std::array<int, 4> bytes) {
            for (int n = 1; n <= 4; ++n) {
                QTest::addRow("%s, n=%d", name, n) << value << n << bytes[n - 1];
            }
        };
        rows("0x12345678", 0x12345678, {0x78, 0x56, 0x34, 0x12});
        rows("-1", -1, {0xFF, 0xFF, 0xFF, 0xFF});
        rows("0xFF at 2 and 3", 0x00FFFF00, {0x00, 0xFF, 0xFF, 0x00});
        rows("minimum", std::numeric_limits<qint32>::min(), {0x00, 0x00, 0x00, 0x80});
        rows("20000", 20000, {0x20, 0x4E, 0x00, 0x00});
        rows("10000", 10000, {0x10, 0x27, 0x00, 0x00});
        rows("0", 0, {0, 0, 0, 0});
        // Outside 1 to 4 the answer is 0. Neither value has a zero byte, so a 0 here cannot be a
        // byte of the number picked by a wrong index.
        for (int n : {0, 5, -1, 256}) {
            QTest::addRow("-1, n=%d", n) << qint32(-1) << n << 0;
            QTest::addRow("0x12345678, n=%d", n) << qint32(0x12345678) << n << 0;
        }
    }
    void amountByte() {
        QFETCH(qint32, value);
        QFETCH(int, n);
        QFETCH(int, byte);
        QCOMPARE(int(::amountByte(value, n)), byte);
    }

    // With the port closed every command clears the fields, shows
    // "Nie zainicjowany port" and leaves the exchange's state alone.
    void refusedWhilePortClosed_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("openedAndClosed");
        for (const QString &control : printerCommandControls()) {
            QTest::addRow("%s, never opened", qPrintable(control)) << control << false;
            QTest::addRow("%s, after a close", qPrintable(control)) << control << true;
        }
    }
    void refusedWhilePortClosed() {
        QFETCH(QString, control);
        QFETCH(bool, openedAndClosed);
        // A port that was opened and closed again must refuse just as one never opened; the check
        // on portOpened() makes sure the row really starts from a closed port.
        if (openedAndClosed) {
            QVERIFY(openPortThroughMenu(form));
            form->ZamknijPort->trigger();
            QVERIFY(!form->session().portOpened());
        }
        // Recognisable contents for both buffers and the result, so that a command that writes to
        // them before refusing is noticed below.
        form->session().exchange().paramBuffer = patternBlock(0x21);
        form->session().exchange().answerBuffer = patternBlock(0x63);
        form->session().exchange().lastResult = 77;
        fillWindow(form);
        // Comes after the opening and closing above, so that the empty call list checked below
        // speaks for the command alone.
        scripted::clearCalls();

        QVERIFY(fireControl(form, control));

        QCOMPARE(boxes->count(), 1);
        QCOMPARE(boxes->last().text, QStringLiteral("Nie zainicjowany port"));
        QCOMPARE(boxes->last().title, QStringLiteral("Information"));
        QCOMPARE(boxes->last().icon, QMessageBox::Information);
        QVERIFY(scripted::calls().empty());
        QCOMPARE(form->session().exchange().paramBuffer, patternBlock(0x21));
        QCOMPARE(form->session().exchange().answerBuffer, patternBlock(0x63));
        QCOMPARE(int(form->session().exchange().lastResult), 77);
        QCOMPARE(clearedState(form), QString());
    }

    void fieldsClearedBeforeTheFirstSequence_data() { everyControl(); }
    void fieldsClearedBeforeTheFirstSequence() {
        QFETCH(QString, control);
        QVERIFY(openPortThroughMenu(form));
        fillWindow(form);
        // Stays as it is if the command issues nothing; the comparison then fails with this text
        // instead of passing by accident.
        QString atFirstSequence = QStringLiteral("no sequence issued");
        // The hook looks at the window while the first sequence is being issued. Looking after the
        // command would not show whether the clearing came first. It writes to a local variable,
        // so it has to run before this function returns.
        scripted::queueSequence(
            scripted::SequenceStep{0, {}, [&] { atFirstSequence = clearedState(form); }});
        QVERIFY(fireControl(form, control));
        QCOMPARE(atFirstSequence, QString());
    }

    void lastResultIsTheLowByte() {
        QVERIFY(openPortThroughMenu(form));
        // 0x1FF is 511; its low byte 0xFF is 255. The box must carry the shortened number too, not
        // 511.
        queueResults({0x1FF});
        QVERIFY(fireControl(form, "SBRaport"));
        QCOMPARE(int(form->session().exchange().lastResult), 255);
        QCOMPARE(boxes->last().text, QStringLiteral("Wystąpił błąd nr 255."));
    }
};

QTEST_MAIN(Exchange)
#include "tst_exchange.moc"
