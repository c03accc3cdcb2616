// Opening and closing the port through the menu and the toolbar: the library
// calls, the lock states of the three parameter fields, PortOpened, the error
// panels and the conversion error box.
#include "FormFixture.h"
#include "ModalBoxes.h"
#include "ScriptedLink.h"

#include "session/TextCodePage.h"
#include "ui/ApplicationTitle.h"
#include "ui/FieldColour.h"
#include "ui/TForm1.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// What portState() derives from the locks and the session. After OpenFailed the time-out is locked
// and the combo boxes are free; after ReopenFailed all three are locked though the port is not
// open. Inconsistent stands for any other mix and is expected by no test.
enum class PortState { Closed, Open, OpenFailed, ReopenFailed, Inconsistent };

// A line edit locks by turning read-only while it stays enabled; a combo box locks by being
// disabled. Grey alone or the flag alone is not enough.
bool locked(QWidget *field) {
    const bool grey = fieldColour(field) == FieldColour::ButtonFace;
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        return grey && edit->isReadOnly() && edit->isEnabled();
    }
    return grey && !field->isEnabled();
}

// Not the negation of locked(): a field that is grey but still editable is neither, and that gap
// is how portState() finds a half-applied lock.
bool unlocked(QWidget *field) {
    const bool white = fieldColour(field) == FieldColour::Window;
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        return white && !edit->isReadOnly() && edit->isEnabled();
    }
    return white && field->isEnabled();
}

// The state as the operator sees it: every field fully locked or fully unlocked,
// the two combo boxes together.
PortState portState(TForm1 *form) {
    const bool timeLocked = locked(form->ETime);
    if (!timeLocked && !unlocked(form->ETime)) {
        return PortState::Inconsistent;
    }
    // One combo box locked and the other free makes both flags false, so the pair is rejected as
    // Inconsistent.
    const bool combosLocked = locked(form->CBPort) && locked(form->CBPredkosc);
    const bool combosUnlocked = unlocked(form->CBPort) && unlocked(form->CBPredkosc);
    if (!combosLocked && !combosUnlocked) {
        return PortState::Inconsistent;
    }
    // portOpened() is checked against the fields: an open port with a field still free is
    // Inconsistent.
    if (form->session().portOpened()) {
        return timeLocked && combosLocked ? PortState::Open : PortState::Inconsistent;
    }
    if (!timeLocked) {
        return combosUnlocked ? PortState::Closed : PortState::Inconsistent;
    }
    // Only the combo boxes tell the two failures apart here: locked ones are left over from an
    // earlier successful open.
    return combosLocked ? PortState::ReopenFailed : PortState::OpenFailed;
}

} // namespace

// Lets PortState travel through a QVariant, which addColumn, the row data and QFETCH in
// transitions() rely on.
Q_DECLARE_METATYPE(PortState)

class PortControl : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

    // Queues one result for the next iInitializePort and triggers the menu action. When a text
    // does not convert, the library is not called and the result stays queued, until create()
    // resets the script for the next test.
    void open(std::int32_t result) {
        scripted::queueInitializeResult(result);
        form->InicjujPort->trigger();
    }
    // Returns a copy taken at this moment; call it again after a further open.
    std::vector<scripted::Call> opens() {
        return scripted::callsOf(scripted::Function::InitializePort);
    }

  private slots:
    // Runs before every data row too, so each row starts with a closed port, the start values and
    // an empty call record.
    void init() { form = fixture.create(); }
    void cleanup() { fixture.destroy(); }

    void openWithStartValues() {
        form->setPanelText(0, QStringLiteral("earlier number"));
        form->setPanelText(1, QStringLiteral("earlier text"));
        open(0);
        QCOMPARE(opens().size(), 1u);
        // Com2, 9600 and the time-out 1; the one time-out field fills both time-out arguments.
        QCOMPARE(opens()[0].args, (std::vector<std::int32_t>{2, 9600, 1, 1}));
        QCOMPARE(portState(form), PortState::Open);
        QVERIFY(form->session().portOpened());
        // Success writes nothing to the panels, and IsError is asked only after a failure.
        QCOMPARE(form->panelText(0), QStringLiteral("earlier number"));
        QCOMPARE(form->panelText(1), QStringLiteral("earlier text"));
        QVERIFY(scripted::callsOf(scripted::Function::IsError).empty());
    }

    void toolbarButtonsOpenAndClose() {
        QTest::mouseClick(form->SBInicjujPort, Qt::LeftButton);
        QCOMPARE(opens().size(), 1u);
        QCOMPARE(portState(form), PortState::Open);
        QTest::mouseClick(form->SBZamknijPort, Qt::LeftButton);
        QCOMPARE(scripted::callsOf(scripted::Function::UnInitializePort).size(), 1u);
        QCOMPARE(portState(form), PortState::Closed);
    }

    void failedOpenShowsTheLibraryError_data() {
        QTest::addColumn<std::int32_t>("result");
        QTest::addColumn<std::int32_t>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("Polish text") << 1 << 2 << QStringLiteral("Błąd otwarcia portu: ŁÓŃ ąęś");
        QTest::newRow("negative number") << 7 << -13 << QStringLiteral("zły numer portu");
        // The result decides that the open failed, not the error number: 2147483647 with number 0
        // still shows "Numer błędu: 0".
        QTest::newRow("number 0") << 2147483647 << 0 << QString();
    }

    void failedOpenShowsTheLibraryError() {
        QFETCH(std::int32_t, result);
        QFETCH(std::int32_t, number);
        QFETCH(QString, text);
        ModalBoxes boxes;
        // The script delivers raw bytes, so the text is encoded first; the panel matches only if
        // the window decodes Windows-1250 back.
        scripted::setError(number, windows1250Bytes(text).toStdString());
        open(result);
        QCOMPARE(form->panelText(1), text);
        QCOMPARE(form->panelText(0), QStringLiteral("Numer błędu: ") + QString::number(number));
        QCOMPARE(portState(form), PortState::OpenFailed);
        QCOMPARE(boxes.count(), 0);
        // IsError came once, after the open, with its number set to 0 before the call.
        const auto &calls = scripted::calls();
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls[1].function, scripted::Function::IsError);
        QCOMPARE(calls[1].args[0], 0);
    }

    void errorBlockWithoutTerminatorEndsAtItsLastByte() {
        // 256 bytes with no NUL among them: 255 reach the panel, the last one does not.
        scripted::setError(3, std::string(256, 'E'));
        open(1);
        QCOMPARE(form->panelText(1), QString(255, u'E'));
    }

    // Failed opens one after another, each showing its own error in full: a
    // number that changes under the same text, a text that changes under the
    // same number, the same error again after a close emptied the panels, no
    // error, and the earlier one once more.
    void everyFailedOpenShowsItsOwnError() {
        struct Step {
            std::int32_t number;
            QString text;
            bool closeFirst;
        };
        const Step steps[] = {
            {5, QStringLiteral("błąd linii"), false},
            {6, QStringLiteral("błąd linii"), false},
            {6, QStringLiteral("zły port"), false},
            {6, QStringLiteral("zły port"), true},
            {0, QString(), false},
            {6, QStringLiteral("zły port"), false},
        };
        ModalBoxes boxes;
        for (const Step &step : steps) {
            if (step.closeFirst) {
                // The close empties the panels, so the same number 6 and text have to be written
                // again rather than taken as already shown.
                form->ZamknijPort->trigger();
                QVERIFY(form->panelText(0).isEmpty());
                QVERIFY(form->panelText(1).isEmpty());
            }
            scripted::setError(step.number, windows1250Bytes(step.text).toStdString());
            open(1);
            QCOMPARE(form->panelText(0),
                     QStringLiteral("Numer błędu: ") + QString::number(step.number));
            QCOMPARE(form->panelText(1), step.text);
        }
        QCOMPARE(boxes.count(), 0);
    }

    void negativeResultIsSuccess() {
        // Only a result above 0 is a failure; the second open runs on a port already open and ends
        // in the same state.
        open(-1);
        QCOMPARE(portState(form), PortState::Open);
        open(std::numeric_limits<std::int32_t>::min());
        QCOMPARE(portState(form), PortState::Open);
    }

    // Crosses four starting states with six events into 24 rows. from, afterFail and same share
    // the index i, so a new starting state needs an entry at the same place in all three and a new
    // loop limit.
    void transitions_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("event");
        QTest::addColumn<PortState>("expected");
        const struct {
            const char *name;
            QStringList path;
        } from[] = {{"closed", {}},
                    {"open", {"ok"}},
                    {"open failed", {"fail"}},
                    {"reopen failed", {"ok", "fail"}}};
        // A failed open keeps the combo boxes as they were: free from Closed and OpenFailed,
        // locked from Open and ReopenFailed. Starting at "open", for example, the results 0 and
        // then 9 end in ReopenFailed.
        const PortState afterFail[] = {PortState::OpenFailed, PortState::ReopenFailed,
                                       PortState::OpenFailed, PortState::ReopenFailed};
        // A text that does not convert changes no lock, so the expected state is the starting one.
        const PortState same[] = {PortState::Closed, PortState::Open, PortState::OpenFailed,
                                  PortState::ReopenFailed};
        for (int i = 0; i < 4; ++i) {
            const auto row = [&](const char *event, PortState expected) {
                QTest::addRow("%s, %s", from[i].name, event)
                    << from[i].path << QString::fromLatin1(event) << expected;
            };
            row("open ok", PortState::Open);
            row("open negative", PortState::Open);
            row("open fails", afterFail[i]);
            row("close", PortState::Closed);
            row("bad time-out", same[i]);
            row("bad speed", same[i]);
        }
    }

    void transitions() {
        QFETCH(QStringList, path);
        QFETCH(QString, event);
        QFETCH(PortState, expected);
        ModalBoxes boxes;
        for (const QString &step : path) {
            open(step == QLatin1String("ok") ? 0 : 1);
        }
        // Drops the calls of the path, so the check for no calls below judges the event alone.
        scripted::clearCalls();
        form->setPanelText(0, QStringLiteral("p0"));
        form->setPanelText(1, QStringLiteral("p1"));

        if (event == QLatin1String("open ok")) {
            open(0);
        } else if (event == QLatin1String("open negative")) {
            open(-5);
        } else if (event == QLatin1String("open fails")) {
            open(9);
        } else if (event == QLatin1String("close")) {
            form->ZamknijPort->trigger();
        } else {
            // Locked fields cannot be typed into; their texts are set directly.
            if (event == QLatin1String("bad time-out")) {
                form->ETime->setText(QStringLiteral("x"));
            } else {
                form->CBPredkosc->setEditText(QStringLiteral("x"));
            }
            // The 0 would mean success, but the conversion fails before iInitializePort is
            // reached: one box, no call, panels untouched.
            open(0);
            QCOMPARE(boxes.count(), 1);
            QVERIFY(scripted::calls().empty());
            QCOMPARE(form->panelText(0), QStringLiteral("p0"));
            QCOMPARE(form->panelText(1), QStringLiteral("p1"));
        }
        QCOMPARE(portState(form), expected);
        if (event != QLatin1String("bad time-out") && event != QLatin1String("bad speed")) {
            QCOMPARE(boxes.count(), 0);
        }
    }

    void closeWithoutOpen() {
        form->setPanelText(0, QStringLiteral("p0"));
        form->setPanelText(1, QStringLiteral("p1"));
        // Closing calls the library even though no port was opened, and empties the panels.
        form->ZamknijPort->trigger();
        QCOMPARE(scripted::calls().size(), 1u);
        QCOMPARE(scripted::calls()[0].function, scripted::Function::UnInitializePort);
        QVERIFY(form->panelText(0).isEmpty());
        QVERIFY(form->panelText(1).isEmpty());
        QCOMPARE(portState(form), PortState::Closed);
    }

    void textsThatDoNotConvert_data() {
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("reported");
        QTest::newRow("empty time-out") << QString() << QStringLiteral("9600") << QString();
        QTest::newRow("time-out with a trailing blank")
            << QStringLiteral("1 ") << QStringLiteral("9600") << QStringLiteral("1 ");
        QTest::newRow("speed with a trailing blank")
            << QStringLiteral("1") << QStringLiteral("9600 ") << QStringLiteral("9600 ");
        QTest::newRow("speed as words")
            << QStringLiteral("1") << QStringLiteral("szybko") << QStringLiteral("szybko");
        // The time-out is converted first and its failure ends the attempt, so "abc" is not
        // reported: one box, not two.
        QTest::newRow("both bad: only the time-out")
            << QStringLiteral("-$1") << QStringLiteral("abc") << QStringLiteral("-$1");
        // The tags must appear literally, hence the check for Qt::PlainText: with automatic
        // detection they could be rendered as bold.
        QTest::newRow("markup shown as typed")
            << QStringLiteral("<b>1</b>") << QStringLiteral("9600") << QStringLiteral("<b>1</b>");
    }

    void textsThatDoNotConvert() {
        QFETCH(QString, timeout);
        QFETCH(QString, speed);
        QFETCH(QString, reported);
        ModalBoxes boxes;
        form->ETime->setText(timeout);
        form->CBPredkosc->setEditText(speed);
        form->setPanelText(0, QStringLiteral("p0"));
        form->InicjujPort->trigger();

        QCOMPARE(boxes.count(), 1);
        const SeenBox &box = boxes.last();
        QCOMPARE(box.text, QStringLiteral("'") + reported +
                               QStringLiteral("' is not a valid integer value."));
        QCOMPARE(box.title, applicationTitle());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.modal);
        QCOMPARE(box.textFormat, Qt::PlainText);
        QVERIFY(scripted::calls().empty());
        QCOMPARE(portState(form), PortState::Closed);
        QCOMPARE(form->panelText(0), QStringLiteral("p0"));
    }

    // The title is the file name up to its first dot, with a capital first letter and the rest in
    // lower case: test.bench.v2 gives Test, PARAG.EXE gives Parag.
    void applicationTitleComesFromTheProgramFile() {
        QCOMPARE(applicationTitleFor(QStringLiteral("/usr/local/bin/parag")),
                 QStringLiteral("Parag"));
        QCOMPARE(applicationTitleFor(QStringLiteral("C:/Bench/PARAG.EXE")),
                 QStringLiteral("Parag"));
        QCOMPARE(applicationTitleFor(QStringLiteral("/opt/test.bench.v2")), QStringLiteral("Test"));
        // Depends on the name of this test's executable, so renaming the build target changes the
        // expected text.
        QCOMPARE(applicationTitle(), QStringLiteral("Ui_port_control"));
    }

    void speedsAndTimeoutsAsTyped_data() {
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<std::int32_t>("expectedTimeout");
        QTest::addColumn<std::int32_t>("expectedBaud");
        QTest::newRow("own speed") << "1"
                                   << "4800" << 1 << 4800;
        QTest::newRow("leading blanks") << "  3"
                                        << "  19200" << 3 << 19200;
        QTest::newRow("hexadecimal") << "$a"
                                     << "$12C0" << 10 << 4800;
        QTest::newRow("zero time-out") << "0"
                                       << "9600" << 0 << 9600;
        // Negative numbers are passed on unchanged; the window applies no range check of its own.
        QTest::newRow("negative time-out") << "-5"
                                           << "-9600" << -5 << -9600;
    }

    void speedsAndTimeoutsAsTyped() {
        QFETCH(QString, timeout);
        QFETCH(QString, speed);
        QFETCH(std::int32_t, expectedTimeout);
        QFETCH(std::int32_t, expectedBaud);
        form->ETime->setText(timeout);
        form->CBPredkosc->setEditText(speed);
        open(0);
        QCOMPARE(opens().size(), 1u);
        QCOMPARE(opens()[0].args,
                 (std::vector<std::int32_t>{2, expectedBaud, expectedTimeout, expectedTimeout}));
    }

    void typedPortText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::int32_t>("port");
        // A text that matches no entry opens with port 0 instead of being refused.
        QTest::newRow("no entry") << QStringLiteral("COM9") << 0;
        QTest::newRow("an entry") << QStringLiteral("Com3") << 3;
        // Nothing completes the prefix of an entry into the entry.
        QTest::newRow("prefix of an entry") << QStringLiteral("C") << 0;
    }

    void typedPortText() {
        QFETCH(QString, typed);
        QFETCH(std::int32_t, port);
        QLineEdit *edit = form->CBPort->lineEdit();
        edit->setFocus();
        edit->selectAll();
        // Typed key by key, since setEditText() would not wake a completer; Backspace first
        // removes the selected start text.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QCOMPARE(form->CBPort->currentText(), typed);
        open(0);
        QCOMPARE(opens()[0].args[0], port);
    }

    void openWhileOpenCallsAgain() {
        open(0);
        open(0);
        // A second open is not skipped because the port is open: the library gets the same
        // arguments again.
        QCOMPARE(opens().size(), 2u);
        QCOMPARE(opens()[1].args, opens()[0].args);
        QCOMPARE(portState(form), PortState::Open);
    }

    void openAfterFailedOpenReadsPortAndSpeedAnew() {
        scripted::setError(4, "brak portu");
        open(1);
        // Index 3 is the fourth entry, port 4, and index 1 is 19200. The failed open left the
        // combo boxes free, so an operator could make these choices too.
        form->CBPort->setCurrentIndex(3);
        form->CBPredkosc->setCurrentIndex(1);
        form->ETime->setText(QStringLiteral("7")); // cannot be typed: the field is read-only
        // Key presses run into the read-only state that setText() bypasses, so the 7 stays.
        QTest::keyClicks(form->ETime, QStringLiteral("9"));
        QCOMPARE(form->ETime->text(), QStringLiteral("7"));
        scripted::setError(0, "");
        open(0);
        QCOMPARE(opens()[1].args, (std::vector<std::int32_t>{4, 19200, 7, 7}));
        QCOMPARE(portState(form), PortState::Open);
        // A successful open leaves the earlier error in the panels.
        QCOMPARE(form->panelText(0), QStringLiteral("Numer błędu: 4"));
        QCOMPARE(form->panelText(1), QStringLiteral("brak portu"));
    }

    // The status-byte test disables the group box around the three fields while
    // it runs; enabling it again must not unlock what port control locked.
    void groupBoxKeepsTheLockState() {
        open(0);
        // Disabling the group disables its children in Qt; enabling it restores only those not
        // disabled themselves. The combo boxes must therefore have been disabled directly, and the
        // time-out keeps its lock in the read-only flag.
        form->GBParametry->setEnabled(false);
        QVERIFY(!form->ETime->isEnabled());
        form->GBParametry->setEnabled(true);
        QCOMPARE(portState(form), PortState::Open);
        form->ZamknijPort->trigger();
        form->GBParametry->setEnabled(false);
        QVERIFY(!form->CBPort->isEnabled());
        QVERIFY(!form->ETime->isEnabled());
        form->GBParametry->setEnabled(true);
        QCOMPARE(portState(form), PortState::Closed);
    }

    void failedReopenLocksEverythingUntilClose() {
        open(0);
        open(1);
        QCOMPARE(portState(form), PortState::ReopenFailed);
        // The time-out is read-only after the failed reopen, so the key is ignored and the start
        // value 1 remains.
        QTest::keyClicks(form->ETime, QStringLiteral("5"));
        QCOMPARE(form->ETime->text(), QStringLiteral("1"));
        form->ZamknijPort->trigger();
        QCOMPARE(portState(form), PortState::Closed);
        // Puts the cursor behind the 1 without selecting it, so typing 5 gives 15 and not 51 or 5.
        form->ETime->end(false);
        QTest::keyClicks(form->ETime, QStringLiteral("5"));
        QCOMPARE(form->ETime->text(), QStringLiteral("15"));
    }
};

QTEST_MAIN(PortControl)
#include "tst_port_control.moc"
