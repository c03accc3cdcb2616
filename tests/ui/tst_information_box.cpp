// The information box and CzyscPola.
#include "FormFixture.h"
#include "ModalBoxes.h"

#include "ui/FieldColour.h"
#include "ui/InformationBox.h"
#include "ui/TForm1.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>

// ModalBoxes is created before the box in each test that opens one, because showInformation()
// returns only after the box has closed and something must close it from inside. The last test
// needs none: it checks what CzyscPola resets and what it leaves.
class InformationBoxAndClearing : public QObject {
    Q_OBJECT

    FormFixture fixture;
    // Owned by the fixture; valid from init() until cleanup() destroys the window.
    TForm1 *form = nullptr;

  private slots:
    void init() { form = fixture.create(); }
    void cleanup() { fixture.destroy(); }

    void looks() {
        ModalBoxes boxes;
        QPoint boxCentre;
        // Stays -1 when the callback never runs, which the lower bound of the later check turns
        // into a failure.
        int buttonOffCentre = -1;
        boxes.whileOpen([&](QMessageBox *box) {
            boxCentre = box->frameGeometry().center();
            const QRect button = box->button(QMessageBox::Ok)->geometry();
            // geometry() is in the coordinates of the button's parent; subtracting the top left
            // gives the centre in the button's own, which is what mapTo() expects.
            const QPoint buttonCentre =
                box->button(QMessageBox::Ok)->mapTo(box, button.center() - button.topLeft());
            buttonOffCentre = std::abs(buttonCentre.x() - box->rect().center().x());
        });
        showInformation(QStringLiteral("Nie zainicjowany port"));
        QCOMPARE(boxes.count(), 1);
        const SeenBox &box = boxes.last();
        QCOMPARE(box.title, QStringLiteral("Information"));
        QCOMPARE(box.text, QStringLiteral("Nie zainicjowany port"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.textFormat, Qt::PlainText);
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
        QCOMPARE(box.escapeButton, QMessageBox::Ok);
        QVERIFY(box.modal);
        // The OK button stands centred below the text.
        QVERIFY2(buttonOffCentre >= 0 && buttonOffCentre <= 2,
                 qPrintable(QString::number(buttonOffCentre)));
        const QPoint screenCentre = form->screen()->availableGeometry().center();
        QVERIFY((boxCentre - screenCentre).manhattanLength() <= 4);
    }

    void enterAndEscCloseIt_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void enterAndEscCloseIt() {
        QFETCH(int, key);
        ModalBoxes boxes;
        bool closedByKey = false;
        boxes.whileOpen([&](QMessageBox *box) {
            QTest::keyClick(box->windowHandle(), static_cast<Qt::Key>(key));
            // ModalBoxes closes the box with OK afterwards in any case, so the return of
            // showInformation() proves nothing; the flag records that the key alone hid it.
            closedByKey = QTest::qWaitFor([box] { return !box->isVisible(); });
        });
        showInformation(QStringLiteral("x"));
        QVERIFY(closedByKey);
    }

    void timersRunAndTheWindowTakesNoInputWhileItIsOpen() {
        ModalBoxes boxes;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        QSignalSpy stop(form->Stop, &QAction::triggered);
        boxes.whileOpen([&](QMessageBox *) {
            const int before = ticks;
            // Spins the event loop inside the callback until three more 5 ms ticks arrive. On a
            // time-out the macro leaves only this lambda, so ticks is checked again outside.
            QTRY_VERIFY(ticks >= before + 3);
            // Sent to the main window behind the box; modality must swallow it, so the spy on Stop
            // stays at 0.
            QTest::keyClick(form->windowHandle(), Qt::Key_F10);
        });
        showInformation(QStringLiteral("x"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(ticks >= 3);
        QCOMPARE(stop.count(), 0);
    }

    void czyscPolaEmptiesPanelsAndZeroesTheDisplayFields() {
        const QList<QLineEdit *> displays = {
            form->EditLicznik,  form->EditTNad,     form->EditTOdb,   form->EditBledy,
            form->EditStatusOK, form->EditStatusBe, form->EditZlaOdp, form->EditNak,
            form->EditStZmiana, form->EditStatus,   form->EditCzas};
        // A non-zero start text, so that the "0" found later must have been written by CzyscPola.
        for (QLineEdit *field : displays) {
            field->setText(QStringLiteral("123"));
        }
        form->setPanelText(0, QStringLiteral("Numer błędu: 5"));
        form->setPanelText(1, QStringLiteral("tekst"));
        form->InicjujPort->trigger(); // lock the parameter fields
        form->Stop->setEnabled(false);
        // 17 seconds counted by one timer event of that interval.
        form->Timer1->setInterval(17000);
        // Calls the handler directly instead of waiting: 17000 ms adds 17 to the elapsed seconds.
        form->Timer1Timer(form->Timer1);
        form->Timer1->setInterval(5000);

        form->CzyscPola();

        for (QLineEdit *field : displays) {
            QCOMPARE(field->text(), QStringLiteral("0"));
        }
        QVERIFY(form->panelText(0).isEmpty());
        QVERIFY(form->panelText(1).isEmpty());
        // From here on, what CzyscPola must leave alone: the parameters and their locks, the
        // disabled Stop, the stopped timer, the open port, and the 17 seconds counted, although
        // EditCzas now reads 0.
        QCOMPARE(form->CBPort->currentText(), QStringLiteral("Com2"));
        QCOMPARE(form->ETime->text(), QStringLiteral("1"));
        QCOMPARE(fieldColour(form->ETime), FieldColour::ButtonFace);
        QVERIFY(!form->CBPort->isEnabled());
        QVERIFY(!form->Stop->isEnabled());
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->statusTest().elapsedSeconds(), 17);
        QVERIFY(form->session().portOpened());
    }
};

QTEST_MAIN(InformationBoxAndClearing)
#include "tst_information_box.moc"
