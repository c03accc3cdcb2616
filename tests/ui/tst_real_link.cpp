// The window on the real printer-link library: "&Inicjuj" with the start
// values opens the emulator's line, mapped to port 2, and "&Zamknij" closes it.
#include "ModalBoxes.h"

#include "ui/FieldColour.h"
#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>

class RealLink : public QObject {
    Q_OBJECT

    QProcess emulator;

  private slots:
    void initTestCase() {
        emulator.setProgram(QStringLiteral(PRINTER_EMULATOR));
        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator.start();
        QVERIFY2(emulator.waitForStarted(10000), qPrintable(emulator.errorString()));
        // Its first line is the path of its pseudo-terminal.
        QVERIFY(QTest::qWaitFor(
            [this] {
                emulator.waitForReadyRead(100);
                return emulator.canReadLine();
            },
            10000));
        const QByteArray pty = emulator.readLine().trimmed();
        QVERIFY2(pty.startsWith("/dev/"), pty.constData());
        qputenv("KESTRANE_COM2", pty);
    }

    void cleanupTestCase() {
        emulator.terminate();
        if (!emulator.waitForFinished(5000)) {
            emulator.kill();
            emulator.waitForFinished(5000);
        }
    }

    void openAndCloseWithTheStartValues() {
        ModalBoxes boxes;
        TForm1 form;
        Parag::Form1 = &form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.InicjujPort->trigger();
        QVERIFY2(Parag::PortOpened,
                 qPrintable(form.panelText(0) + QStringLiteral(" / ") + form.panelText(1)));
        QCOMPARE(fieldColour(form.ETime), FieldColour::ButtonFace);
        QVERIFY(form.ETime->isReadOnly());
        QVERIFY(!form.CBPort->isEnabled());
        QVERIFY(!form.CBPredkosc->isEnabled());
        QVERIFY(form.panelText(0).isEmpty());

        form.ZamknijPort->trigger();
        QVERIFY(!Parag::PortOpened);
        QCOMPARE(fieldColour(form.ETime), FieldColour::Window);
        QVERIFY(form.CBPort->isEnabled());

        // Open again after the close: the library takes the port anew.
        form.SBInicjujPort->click();
        QVERIFY(Parag::PortOpened);
        form.SBZamknijPort->click();
        QCOMPARE(boxes.count(), 0);
        Parag::Form1 = nullptr;
    }
};

QTEST_MAIN(RealLink)
#include "tst_real_link.moc"
