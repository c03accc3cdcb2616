// The window as it comes up: every control at its place with its text and
// settings, the menu, the toolbar, the status bar, the timer, the focus and
// the tab order.
#include "FormFixture.h"

#include "ui/FieldColour.h"
#include "ui/TForm1.h"
#include "ui/ToolbarPictures.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

// Builds the main window afresh for the tests and compares what it shows with literal values
// written out here, without opening a port or running the main loop. The test runner calls init
// before and cleanup after each test function, and again for each data row. Functions ending in
// _data supply the rows that the function of the same name fetches; the others check one group of
// settings directly. Control names in the rows are object names, so renaming a control in the
// window breaks the lookup as well as the comparison.
class StartState : public QObject {
    Q_OBJECT

    FormFixture fixture;
    // Set by init and valid only until cleanup runs. Cleanup does not reset the pointer, so
    // nothing may use it between the two.
    TForm1 *form = nullptr;

  private slots:
    // Asking the fixture again before every row keeps changes made by one test, such as the long
    // panel text in statusBar or the moved focus in focusAndTabOrder, out of the next.
    void init() { form = fixture.create(); }
    void cleanup() { fixture.destroy(); }

    void window() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Test biblioteki"));
        // The size agrees with the rows in geometry_data: the toolbar is 568 wide, and the status
        // bar starts at 334 and is 25 high, which ends at 359.
        QCOMPARE(form->centralWidget()->size(), QSize(568, 359));
        // The client area begins directly below the menu bar, so the y values of the "client" rows
        // count from there and not from the top of the window.
        QCOMPARE(form->centralWidget()->y(), form->MainMenu1->height());
        // Fixed size, no maximise box.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(form->menuBar(), form->MainMenu1);
        QVERIFY(form->toolTip().isEmpty());
    }

    void centredOnScreen() {
        const QPoint screenCentre = form->screen()->availableGeometry().center();
        const QPoint windowCentre = form->frameGeometry().center();
        // The distance is the sum of the horizontal and vertical offsets. Centres are whole pixels
        // and may round by one on each axis, so 1 + 1 = 2 still passes while 3 fails. The frame is
        // included in the window's centre.
        QVERIFY2(
            (screenCentre - windowCentre).manhattanLength() <= 2,
            qPrintable(
                QStringLiteral("window centre %1,%2").arg(windowCentre.x()).arg(windowCentre.y())));
    }

    // Each rectangle is x, y, width and height relative to the named parent, not to the window.
    // EditStatus at {176, 16} therefore lies 176 to the right of the left edge of GBDaneSt.
    void geometry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("rect");
        // The name serves twice, as the tag of the row in the test output and as the object name
        // to look up, so it must be unique and match the window exactly.
        const auto row = [](const char *name, const char *parent, QRect rect) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << rect;
        };
        row("ToolBar1", "client", {0, 0, 568, 41});
        row("GBParametry", "client", {0, 44, 241, 97});
        row("GBDaneSt", "client", {0, 144, 241, 73});
        row("GBTest", "client", {296, 44, 272, 97});
        row("GBBledy", "client", {296, 144, 272, 173});
        row("LabelCzas", "client", {0, 228, 138, 13});
        row("EditCzas", "client", {0, 244, 137, 21});
        row("StatusBar1", "client", {0, 334, 568, 25});
        row("Label6", "GBParametry", {80, 24, 58, 13});
        row("Label7", "GBParametry", {50, 48, 89, 13});
        row("Label5", "GBParametry", {88, 72, 48, 13});
        row("CBPort", "GBParametry", {144, 20, 89, 21});
        row("CBPredkosc", "GBParametry", {144, 44, 89, 21});
        row("ETime", "GBParametry", {144, 68, 89, 21});
        row("Label8", "GBDaneSt", {4, 20, 167, 13});
        row("Label9", "GBDaneSt", {84, 44, 88, 13});
        row("EditStatus", "GBDaneSt", {176, 16, 57, 21});
        row("EditStZmiana", "GBDaneSt", {176, 40, 57, 21});
        row("Label1", "GBTest", {88, 20, 35, 13});
        row("Label10", "GBTest", {18, 44, 105, 13});
        row("Label11", "GBTest", {16, 68, 107, 13});
        row("EditLicznik", "GBTest", {132, 16, 121, 21});
        row("EditStatusOK", "GBTest", {132, 40, 121, 21});
        row("EditStatusBe", "GBTest", {132, 64, 121, 21});
        // The labels of this group start at different places but end at the same edge: 36 + 89, 39
        // + 86, 7 + 118, 55 + 70 and 77 + 48 all give 125, which leaves 7 pixels before the fields
        // at 132. Changing a width here means moving x too.
        row("Label2", "GBBledy", {36, 20, 89, 13});
        row("Label3", "GBBledy", {39, 48, 86, 13});
        row("Label12", "GBBledy", {7, 76, 118, 13});
        row("Label13", "GBBledy", {55, 104, 70, 13});
        row("Label4", "GBBledy", {77, 132, 48, 13});
        row("EditTNad", "GBBledy", {132, 16, 121, 21});
        row("EditTOdb", "GBBledy", {132, 44, 121, 21});
        row("EditZlaOdp", "GBBledy", {132, 72, 121, 21});
        row("EditNak", "GBBledy", {132, 100, 121, 21});
        row("EditBledy", "GBBledy", {132, 128, 121, 21});
        // The buttons stand without gaps, each starting where the one before ends: 275 + 56 = 331,
        // 331 + 54 = 385, 385 + 60 = 445. The widths differ, so changing one shifts every button
        // after it.
        row("SBInicjujPort", "ToolBar1", {0, 2, 55, 30});
        row("SBZamknijPort", "ToolBar1", {55, 2, 55, 30});
        row("SBParagon3", "ToolBar1", {110, 2, 55, 30});
        row("SBKorekta", "ToolBar1", {165, 2, 55, 30});
        row("SBStawki", "ToolBar1", {220, 2, 55, 30});
        row("SBStawkiVat", "ToolBar1", {275, 2, 56, 30});
        row("SBRaport", "ToolBar1", {331, 2, 54, 30});
        row("SBWyswietlacz", "ToolBar1", {385, 2, 60, 30});
        row("SBOdczytajStawki", "ToolBar1", {445, 2, 60, 30});
    }

    void geometry() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, rect);
        auto *widget = form->findChild<QWidget *>(name);
        // Stops this row when the name is unknown; the next line would otherwise go through a null
        // pointer.
        QVERIFY(widget);
        // The search goes through all levels of children, so the direct parent is checked
        // separately. Without this, a control with the right rectangle in the wrong group would
        // pass.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        if (qobject_cast<QLabel *>(widget)) {
            // A label may grow to the right when the face in use is wider.
            QCOMPARE(widget->pos(), rect.topLeft());
            QCOMPARE(widget->height(), rect.height());
            QVERIFY(widget->width() >= rect.width());
        } else {
            QCOMPARE(widget->geometry(), rect);
        }
        // A widget counts as visible only when its ancestors are shown too, so this also needs the
        // fixture to hand over a window that is already on display.
        QVERIFY(widget->isVisible());
    }

    void textsAndSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const QString &text) {
            QTest::newRow(name) << QString::fromLatin1(name) << text;
        };
        row("GBParametry", QStringLiteral("Parametry transmisji"));
        row("GBDaneSt", QStringLiteral("Dane o statusie"));
        row("GBTest", QStringLiteral("Ilość testów bajtu statusu"));
        row("GBBledy", QStringLiteral("Przyczyny niepowodzeń testu bajtu statusu"));
        // The comparison is exact, so the space at the end belongs to the expected text. The same
        // holds for the "Port " menu.
        row("LabelCzas", QStringLiteral("Czas (w sek.) działania testu "));
        row("Label6", QStringLiteral("nazwa portu"));
        row("Label7", QStringLiteral("prędkosc transmisji"));
        row("Label5", QStringLiteral("timeout (s)"));
        row("Label8", QStringLiteral("ostatnio poprawnie odebrany status"));
        row("Label9", QStringLiteral("ilosc zmian statusu"));
        row("Label1", QStringLiteral("nr testu"));
        row("Label10", QStringLiteral("wyników pozytywnych"));
        row("Label11", QStringLiteral("wyników negatywnych"));
        row("Label2", QStringLiteral("timeout nadawania"));
        row("Label3", QStringLiteral("timeout odbierania"));
        row("Label12", QStringLiteral("niepoprawna odp. z kasy"));
        row("Label13", QStringLiteral("odebrano NAK"));
        row("Label4", QStringLiteral("inne blędy"));
    }

    void textsAndSettings() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QObject *object = form->findChild<QObject *>(name);
        // The rows mix group boxes and labels, and the cast decides which checks apply. A missing
        // object or one of another type falls into the second branch, where the label check fails
        // it.
        if (auto *box = qobject_cast<QGroupBox *>(object)) {
            QCOMPARE(box->title(), text);
            QVERIFY(box->isEnabled());
            QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        } else {
            auto *label = qobject_cast<QLabel *>(object);
            QVERIFY(label);
            QCOMPARE(label->text(), text);
            // Left alignment keeps the start of the text in place when a label is wider than its
            // row in geometry_data says.
            QVERIFY(label->alignment() & Qt::AlignLeft);
            QVERIFY(!label->buddy());
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
    }

    void inputFields() {
        QCOMPARE(form->CBPort->count(), 4);
        QCOMPARE(form->CBPort->itemText(0), QStringLiteral("Com1"));
        QCOMPARE(form->CBPort->itemText(3), QStringLiteral("Com4"));
        // Index 1 is the second entry, Com2. The tests on the real library map port 2 and open it
        // without choosing a port, so they depend on this start value.
        QCOMPARE(form->CBPort->currentIndex(), 1);
        QCOMPARE(form->CBPort->currentText(), QStringLiteral("Com2"));
        QCOMPARE(form->CBPredkosc->count(), 2);
        QCOMPARE(form->CBPredkosc->itemText(1), QStringLiteral("19200"));
        QCOMPARE(form->CBPredkosc->currentIndex(), 0);
        QCOMPARE(form->CBPredkosc->currentText(), QStringLiteral("9600"));
        // The shortcut test types a 5 behind this 1 and expects "15", so a new start value must be
        // changed there too.
        QCOMPARE(form->ETime->text(), QStringLiteral("1"));
        for (QWidget *field :
             {static_cast<QWidget *>(form->CBPort), static_cast<QWidget *>(form->CBPredkosc),
              static_cast<QWidget *>(form->ETime)}) {
            QVERIFY(field->isEnabled());
            // Window is the colour of a field open for input. Opening the port turns ETime to
            // ButtonFace and closing turns it back, so this also shows that the window starts in
            // the closed state.
            QCOMPARE(fieldColour(field), FieldColour::Window);
        }
        QVERIFY(form->CBPort->isEditable());
        QVERIFY(form->CBPredkosc->isEditable());
        QVERIFY(!form->ETime->isReadOnly());
    }

    void displayFields() {
        // These ten counters start at "0". EditCzas starts empty instead, so it is left out here
        // and added only for the read-only and colour checks.
        const QList<QLineEdit *> inGroups = {
            form->EditStatus,   form->EditStZmiana, form->EditLicznik, form->EditStatusOK,
            form->EditStatusBe, form->EditTNad,     form->EditTOdb,    form->EditZlaOdp,
            form->EditNak,      form->EditBledy};
        for (QLineEdit *field : inGroups) {
            QCOMPARE(field->text(), QStringLiteral("0"));
        }
        QVERIFY(form->EditCzas->text().isEmpty());
        for (QLineEdit *field : inGroups + QList<QLineEdit *>{form->EditCzas}) {
            QVERIFY2(field->isReadOnly(), qPrintable(field->objectName()));
            QCOMPARE(fieldColour(field), FieldColour::ButtonFace);
        }
    }

    void statusBar() {
        QVERIFY(form->panelText(0).isEmpty());
        QVERIFY(form->panelText(1).isEmpty());
        QVERIFY(!form->StatusBar1->isSizeGripEnabled());
        auto *panel0 = form->StatusBar1->findChild<QLabel *>(QStringLiteral("panel0"));
        auto *panel1 = form->StatusBar1->findChild<QLabel *>(QStringLiteral("panel1"));
        QVERIFY(panel0 && panel1);
        QCOMPARE(panel0->width(), 150);
        QCOMPARE(panel0->frameShadow(), QFrame::Sunken);
        QCOMPARE(panel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(panel0->x(), 0);
        // The last panel follows panel 0 and reaches the right edge of the bar.
        QCOMPARE(panel1->x(), 150);
        // The second panel takes what the first leaves of the bar: 568 - 150 = 418.
        QCOMPARE(panel1->width(), 418);
        // A long text does not widen it; it is cut at the edge.
        form->setPanelText(1, QString(400, u'x'));
        // Lets pending layout work run before measuring. Without it the widths could still be
        // those from before the long text, and the checks below would prove nothing.
        QCoreApplication::processEvents();
        // The right edge of a rectangle is its last pixel, x + width - 1, here 150 + 418 - 1 =
        // 567, so strictly less than the bar's width of 568 is the correct limit.
        QVERIFY(panel1->geometry().right() < form->StatusBar1->width());
        QCOMPARE(panel0->width(), 150);
    }

    void menu() {
        const QList<QAction *> bar = form->MainMenu1->actions();
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar[0], form->Obsugaportu1->menuAction());
        QCOMPARE(bar[0]->text(), QStringLiteral("Port "));
        QCOMPARE(bar[1], form->Testy->menuAction());
        QCOMPARE(bar[1]->text(), QStringLiteral("Testy"));
        // The third entry is a plain action with no submenu, which is why a click on it ends the
        // program at once instead of opening a popup.
        QCOMPARE(bar[2], form->Koniec);
        QCOMPARE(form->Koniec->text(), QStringLiteral("&Koniec"));
        QVERIFY(!form->Koniec->menu());
        QCOMPARE(form->Koniec->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F10));

        // Comparing whole lists fixes the order and rules out extra items, so adding a menu entry
        // means extending the list here.
        QCOMPARE(form->Obsugaportu1->actions(),
                 (QList<QAction *>{form->InicjujPort, form->ZamknijPort}));
        QCOMPARE(form->InicjujPort->text(), QStringLiteral("&Inicjuj"));
        QCOMPARE(form->ZamknijPort->text(), QStringLiteral("&Zamknij"));

        QCOMPARE(form->Testy->actions(),
                 (QList<QAction *>{form->StartBajt, form->Paragon1, form->Paragonzkorekt1,
                                   form->Stawki, form->Wprowadstawki1, form->Raportdobowy1,
                                   form->Wyswietlacz, form->N2, form->Stop}));
        QCOMPARE(form->StartBajt->text(), QStringLiteral("&Test Bajtu Statusu"));
        QCOMPARE(form->Paragon1->text(), QStringLiteral("&Paragon w trybie blokowym"));
        QCOMPARE(form->Paragonzkorekt1->text(), QStringLiteral("Paragon z &korektą"));
        QCOMPARE(form->Stawki->text(), QStringLiteral("Wydruk kontrolny &nazw i stawek"));
        QCOMPARE(form->Wprowadstawki1->text(), QStringLiteral("Wprowadź &stawki"));
        QCOMPARE(form->Raportdobowy1->text(), QStringLiteral("&Raport dobowy"));
        QCOMPARE(form->Wyswietlacz->text(), QStringLiteral("Test &wyświetlacza"));
        QVERIFY(form->N2->isSeparator());
        QCOMPARE(form->Stop->text(), QStringLiteral("Przerwij test bajtu"));
        QCOMPARE(form->Stop->shortcut(), QKeySequence(Qt::Key_F10));

        // The list joins the items of both menus with the entries of the bar itself, so a disabled
        // submenu title fails as well as a disabled item. The separator N2 is among them.
        for (QAction *item : form->Obsugaportu1->actions() + form->Testy->actions() + bar) {
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        }
        // Menus show no tooltips.
        QVERIFY(!form->Obsugaportu1->toolTipsVisible());
        QVERIFY(!form->Testy->toolTipsVisible());
    }

    void toolbar() {
        const struct {
            QToolButton *button;
            const char *hint;
        } buttons[] = {
            {form->SBInicjujPort, "Inicjuj port"},
            {form->SBZamknijPort, "Zamknij port"},
            {form->SBParagon3, "Paragon w trybie blokowym"},
            {form->SBKorekta, "Paragon z pozycją korekcyjną"},
            {form->SBStawki, "Wydruk kontrolny z bazy nazw i stawek"},
            {form->SBStawkiVat, "Wprowadzenie stawek VAT"},
            {form->SBRaport, "Drukuj raport fiskalny dobowy"},
            {form->SBWyswietlacz, "Test wyświetlacza drukarki"},
            {form->SBOdczytajStawki, "Odczytaj aktualne stawki podatków"},
        };
        for (const auto &[button, hint] : buttons) {
            // The hints are plain char strings holding Polish letters in UTF-8. Reading them as
            // Latin-1, as is done for the ASCII object names above, would garble those letters.
            QCOMPARE(button->toolTip(), QString::fromUtf8(hint));
            QVERIFY(button->text().isEmpty() ||
                    button->toolButtonStyle() == Qt::ToolButtonIconOnly);
            QVERIFY(button->autoRaise());
            // Clicking a button leaves the focus in the field where it was, and Tab passes the
            // buttons by; focusAndTabOrder relies on that.
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(button->isEnabled());
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(form->ToolBar1->focusPolicy(), Qt::NoFocus);
        QVERIFY(!form->ToolBar1->isMovable());
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("SpeedButton1")));
    }

    void tooltipsOnTheToolbarButtonsOnly() {
        // Sends the help event straight to the widget, so no mouse has to hover, and returns the
        // text then on display, or an empty string when no tooltip appears.
        const auto tooltipAt = [](QWidget *widget, QPoint where) {
            QToolTip::hideText();
            // Hiding can take effect with a delay, and a tooltip left from the call before would
            // be taken for this widget's. If it stays, the text returned is not empty, so the
            // checks for no tooltip fail as well.
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
                return QStringLiteral("(an earlier tooltip stayed)");
            }
            QHelpEvent event(QEvent::ToolTip, where, widget->mapToGlobal(where));
            QApplication::sendEvent(widget, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tooltipAt(form->SBRaport, QPoint(10, 10)),
                 QStringLiteral("Drukuj raport fiskalny dobowy"));
        QVERIFY(tooltipAt(form->MainMenu1, form->MainMenu1->actionGeometry(form->Koniec).center())
                    .isEmpty());
        QVERIFY(tooltipAt(form->MainMenu1,
                          form->MainMenu1->actionGeometry(form->Testy->menuAction()).center())
                    .isEmpty());
        QVERIFY(tooltipAt(form->EditNak, QPoint(5, 5)).isEmpty());
        QVERIFY(tooltipAt(form->CBPort, QPoint(5, 5)).isEmpty());
        // x = 250 lies in the gap between the left groups, which end at 241, and the right ones,
        // which start at 296, so the point belongs to the bare window.
        QVERIFY(tooltipAt(form, QPoint(250, 300)).isEmpty());
        QToolTip::hideText();
    }

    void pictures_data() {
        QTest::addColumn<int>("picture");
        // The bound is the value of the last picture tested. An enumerator with a higher value
        // gets no row until the bound is moved to it.
        for (int i = 0; i <= static_cast<int>(ToolbarPicture::TwoLettersUnderArrow); ++i) {
            QTest::newRow(QByteArray::number(i).constData()) << i;
        }
    }

    void pictures() {
        QFETCH(int, picture);
        const QImage bitmap = toolbarBitmap(static_cast<ToolbarPicture>(picture));
        // Two pictures of 16 by 16 side by side: the normal one in columns 0 to 15 and its greyed
        // twin in columns 16 to 31.
        QCOMPARE(bitmap.size(), QSize(32, 16));
        QVERIFY(bitmap.colorCount() <= 16);
        // The colour index of the bottom-left pixel counts as background for both halves. Pixels
        // are compared by index, so a second palette entry of the same colour would count as
        // drawn.
        const int background = bitmap.pixelIndex(0, 15);
        int drawnLeft = 0;
        int drawnRight = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The comparison adds 1 for each pixel that differs from the background and 0
                // otherwise.
                drawnLeft += bitmap.pixelIndex(x, y) != background;
                const int right = bitmap.pixelIndex(16 + x, y);
                if (right != background) {
                    ++drawnRight;
                    // The greyed twin holds greys and white only.
                    const QRgb colour = bitmap.color(right);
                    // A colour is grey, black or white when its three parts are equal; red against
                    // green and green against blue cover all three.
                    QCOMPARE(qRed(colour), qGreen(colour));
                    QCOMPARE(qGreen(colour), qBlue(colour));
                }
            }
        }
        // More than 20 of the 256 pixels in each half must be drawn, which catches an empty or
        // nearly empty picture without fixing its exact shape.
        QVERIFY(drawnLeft > 20);
        QVERIFY(drawnRight > 20);
        // The bottom-left colour is transparent in the button's picture.
        const QImage shown = toolbarPicture(static_cast<ToolbarPicture>(picture))
                                 .pixmap(16, 16)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        // Reads the same corner that gave the background index above; alpha 0 means fully
        // transparent. The conversion to ARGB32 makes sure there is an alpha channel to read.
        QCOMPARE(qAlpha(shown.pixel(0, 15)), 0);
    }

    void timer() {
        QVERIFY(!form->Timer1->isActive());
        // The interval is in milliseconds, so 5 seconds. It is set in advance although the timer
        // does not run yet.
        QCOMPARE(form->Timer1->interval(), 5000);
    }

    void moduleState() {
        QVERIFY(!form->session().portOpened());
        QVERIFY(!form->statusTest().stopRequested());
    }

    void focusAndTabOrder() {
        // A new window gets its focus from later events, so this waits for it. The loop below
        // sends its first Tab to the focused widget and needs one to exist.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->CBPort));
        // Starts with the field after CBPort and ends with CBPort, so the 14 presses go once round
        // the whole chain. The order is not that of the screen: EditBledy stands below EditZlaOdp
        // and EditNak but comes before them.
        const QList<QWidget *> order = {form->CBPredkosc,   form->ETime,       form->EditStatus,
                                        form->EditStZmiana, form->EditLicznik, form->EditStatusOK,
                                        form->EditStatusBe, form->EditTNad,    form->EditTOdb,
                                        form->EditBledy,    form->EditZlaOdp,  form->EditNak,
                                        form->EditCzas,     form->CBPort};
        for (QWidget *expected : order) {
            // Each Tab goes to the control reached by the one before, so the first wrong step ends
            // the test and the rest of the chain is not tried.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }
};

// Supplies main with the application object and runs the private slots above. The class is
// declared in a .cpp file, so its generated meta-object code has to be included after it.
QTEST_MAIN(StartState)
#include "tst_start_state.moc"
