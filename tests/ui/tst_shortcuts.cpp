// F10 and Ctrl+F10 anywhere in the window, also with no focused control; a
// matching key is consumed even when its item is disabled, so F10 never
// reaches the menu bar or the control.
#include "FormFixture.h"
#include "ScriptedLink.h"

#include "ui/TForm1.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Counts the key presses that reach a widget's own event handling.
class KeyCounter : public QObject {
  public:
    int presses = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            ++presses;
        }
        // Returning false passes the event on, so counting does not change what the widget does
        // with the key.
        return false;
    }
};

} // namespace

class Shortcuts : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

    // The key goes to the window handle, not to a chosen widget, so Qt does the shortcut lookup
    // and picks the receiver as it does for a real key press. That route also works when no widget
    // has the focus.
    void pressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }

  private slots:
    void init() {
        form = fixture.create();
        // Focus arrives with window activation, which is asynchronous. Without this wait
        // focusWidget() could still be null when a test calls clearFocus() on it.
        QTRY_VERIFY(QApplication::focusWidget() == form->CBPort);
    }
    void cleanup() { fixture.destroy(); }

    void f10RunsStopOnceWhereverTheFocusIs_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("port combo box") << QStringLiteral("CBPort");
        QTest::newRow("time-out field") << QStringLiteral("ETime");
        QTest::newRow("display field") << QStringLiteral("EditNak");
        QTest::newRow("no focused control") << QString();
    }

    void f10RunsStopOnceWhereverTheFocusIs() {
        QFETCH(QString, focus);
        if (focus.isEmpty()) {
            QApplication::focusWidget()->clearFocus();
            QVERIFY(!QApplication::focusWidget());
        } else {
            form->findChild<QWidget *>(focus)->setFocus();
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
        }
        QSignalSpy stop(form->Stop, &QAction::triggered);
        QSignalSpy koniec(form->Koniec, &QAction::triggered);
        pressOnWindow(Qt::Key_F10);
        QCOMPARE(stop.count(), 1);
        QCOMPARE(koniec.count(), 0);
        QVERIFY(!form->MainMenu1->activeAction());
        QVERIFY(!QApplication::activePopupWidget());
    }

    void f10ChangesNothingElseBeforeAnyTest() {
        const QString timeText = form->ETime->text();
        pressOnWindow(Qt::Key_F10);
        QCOMPARE(form->ETime->text(), timeText);
        QCOMPARE(form->CBPort->currentText(), QStringLiteral("Com2"));
        QVERIFY(form->EditCzas->text().isEmpty());
        QCOMPARE(form->EditLicznik->text(), QStringLiteral("0"));
        QVERIFY(form->StartBajt->isEnabled());
        QVERIFY(!form->Timer1->isActive());
        QVERIFY(form->isVisible());
        QVERIFY(scripted::calls().empty());
    }

    void f10IsConsumedWhileStopIsDisabled() {
        form->Stop->setEnabled(false);
        KeyCounter counter;
        form->CBPort->installEventFilter(&counter);
        QSignalSpy stop(form->Stop, &QAction::triggered);
        pressOnWindow(Qt::Key_F10);
        // The second press is sent straight to the combo box, so the key has to be swallowed on
        // this route as well as through the window.
        QTest::keyClick(form->CBPort, Qt::Key_F10);
        QCOMPARE(stop.count(), 0);
        QCOMPARE(counter.presses, 0);
        QVERIFY(!form->MainMenu1->activeAction());
        QVERIFY(!QApplication::activePopupWidget());
        // Other keys still reach the control.
        pressOnWindow(Qt::Key_F10, Qt::ShiftModifier);
        // A count above zero also proves that the filter sees this widget's keys, which gives the
        // zero above its meaning.
        QVERIFY(counter.presses > 0);
    }

    void otherKeysReachTheFocusedControl() {
        form->ETime->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->ETime));
        // The field starts as "1". Moving the cursor to the end without selecting makes the 5
        // append to give "15", not "51" or a replaced "5".
        form->ETime->end(false);
        pressOnWindow(Qt::Key_5);
        QCOMPARE(form->ETime->text(), QStringLiteral("15"));
    }

    void ctrlF10EndsTheProgram_data() {
        QTest::addColumn<bool>("withFocus");
        QTest::newRow("focus in a control") << true;
        QTest::newRow("no focused control") << false;
    }

    void ctrlF10EndsTheProgram() {
        QFETCH(bool, withFocus);
        if (!withFocus) {
            QApplication::focusWidget()->clearFocus();
        }
        QSignalSpy koniec(form->Koniec, &QAction::triggered);
        QSignalSpy stop(form->Stop, &QAction::triggered);
        const int code = runMainLoop([this] {
            pressOnWindow(Qt::Key_F10, Qt::ControlModifier);
#ifdef Q_OS_WIN
            // Under Wine, Qt's Windows event dispatcher can miss the wake-up of
            // the exit that the key's command posts while no control has focus
            // (seen: exit(0) runs, the loop sleeps on until the next event;
            // with the offscreen platform in every run, with the Windows
            // platform under Xvfb in 1 run of 8). Any later event, such as
            // the next mouse move on a desktop, lets the loop see the exit
            // that was asked for; this one stands in for it.
            QTimer::singleShot(100, [] {});
#endif
        });
        QCOMPARE(code, 0);
        QCOMPARE(koniec.count(), 1);
        QCOMPARE(stop.count(), 0);
        QVERIFY(form->statusTest().stopRequested());
    }

    void koniecOnTheMenuBarRunsAtOnce() {
        bool popupSeen = false;
        const int code = runMainLoop([&] {
            const QPoint where = form->MainMenu1->actionGeometry(form->Koniec).center();
            QTest::mouseClick(form->MainMenu1, Qt::LeftButton, {}, where);
            popupSeen = QApplication::activePopupWidget() != nullptr;
        });
        QCOMPARE(code, 0);
        QVERIFY(!popupSeen);
        QVERIFY(form->statusTest().stopRequested());
    }

    // Alt+K comes from the ampersand in the text "&Koniec", not from the action's shortcut, which
    // is Ctrl+F10.
    void altKRunsKoniec() {
        QSignalSpy koniec(form->Koniec, &QAction::triggered);
        const int code = runMainLoop([this] { pressOnWindow(Qt::Key_K, Qt::AltModifier); });
        QCOMPARE(code, 0);
        QCOMPARE(koniec.count(), 1);
    }
};

QTEST_MAIN(Shortcuts)
#include "tst_shortcuts.moc"
