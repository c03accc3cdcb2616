// The window on the real printer-link library: "&Inicjuj" with the start
// values opens the emulator's line, mapped to port 2, and "&Zamknij" closes it.
#include "ModalBoxes.h"
#include "harness/line_window.h"

#include "ui/FieldColour.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using harness::LineWindow;

class RealLink : public QObject {
    Q_OBJECT

    LineWindow line;

  private slots:
    void openAndCloseWithTheStartValues() {
        ModalBoxes boxes;
        line.startEmulator();
        QVERIFY(line.showWindow());
        TForm1 &form = *line.form();
        // The emulator's line as port 2, "&Inicjuj" with the start values.
        qputenv("KESTRANE_COM2", QByteArray::fromStdString(line.emulator().path()));

        form.InicjujPort->trigger();
        QVERIFY2(form.session().portOpened(),
                 qPrintable(form.panelText(0) + QStringLiteral(" / ") + form.panelText(1)));
        QCOMPARE(fieldColour(form.ETime), FieldColour::ButtonFace);
        QVERIFY(form.ETime->isReadOnly());
        QVERIFY(!form.CBPort->isEnabled());
        QVERIFY(!form.CBPredkosc->isEnabled());
        QVERIFY(form.panelText(0).isEmpty());

        form.ZamknijPort->trigger();
        QVERIFY(!form.session().portOpened());
        QCOMPARE(fieldColour(form.ETime), FieldColour::Window);
        QVERIFY(form.CBPort->isEnabled());

        // Open again after the close: the library takes the port anew.
        form.SBInicjujPort->click();
        QVERIFY(form.session().portOpened());
        form.SBZamknijPort->click();
        QCOMPARE(boxes.count(), 0);
    }

    // A time-out typed with too many digits: the library refuses the open at
    // once with its number and the maximum, so no request can wait that long
    // and the window stays usable.
    void timeoutAboveTheMaximumIsRefusedWithTheMaximum() {
        ModalBoxes boxes;
        line.startEmulator();
        QVERIFY(line.showWindow());
        TForm1 &form = *line.form();
        qputenv("KESTRANE_COM2", QByteArray::fromStdString(line.emulator().path()));
        form.ETime->setText(QStringLiteral("2147483647"));

        form.InicjujPort->trigger();
        QVERIFY(!form.session().portOpened());
        QCOMPARE(form.panelText(0), QStringLiteral("Numer błędu: 12"));
        QVERIFY2(form.panelText(1).contains(
                     QStringLiteral("za długi czas oczekiwania (nadawanie 2147483647 s, odbiór "
                                    "2147483647 s), najwyżej 600 s")),
                 qPrintable(form.panelText(1)));
        QCOMPARE(fieldColour(form.ETime), FieldColour::ButtonFace);
        QVERIFY(form.CBPort->isEnabled());

        // The window answers: the close unlocks the field, and a time-out at
        // the maximum opens.
        form.ZamknijPort->trigger();
        QVERIFY(form.panelText(0).isEmpty());
        QCOMPARE(fieldColour(form.ETime), FieldColour::Window);
        form.ETime->setText(QStringLiteral("600"));
        form.InicjujPort->trigger();
        QVERIFY2(form.session().portOpened(), qPrintable(form.panelText(1)));
        form.ZamknijPort->trigger();
        QCOMPARE(boxes.count(), 0);
    }
};

QTEST_MAIN(RealLink)
#include "tst_real_link.moc"
