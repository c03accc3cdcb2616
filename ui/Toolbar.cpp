// The toolbar along the top edge: nine flat buttons side by side, each with a
// picture and a tooltip, between two etched lines.
#include "ui/TForm1.h"

#include "ui/ToolbarPictures.h"
#include "ui/WindowLayout.h"

#include <QFrame>
#include <QToolBar>
#include <QToolButton>

namespace {

// The line takes its width from the parent at the moment of the call, so the parent needs its
// final geometry first; a later resize would not stretch it. The parent owns the line and deletes
// it.
QFrame *makeEtchedLine(QWidget *parent, int top) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, top, parent->width(), 2);
    return line;
}

// Top and height are the same for each button: rows 2 to 31, below the upper etched line (rows 0
// and 1) and clear of the lower one. The parent owns the button. name must be plain Latin-1, while
// hint may hold Polish letters.
QToolButton *makeSpeedButton(QWidget *parent, const char *name, int left, int width,
                             const QString &hint, ToolbarPicture picture) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 2, width, 30);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus in the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->setIcon(toolbarPicture(picture));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

// Needs client_ to exist as the parent, and has to run before wireEvents(), which connects the
// button pointers stored here.
void TForm1::buildToolbar() {
    // A plain child at a fixed place; the buttons sit at their own positions
    // rather than in the toolbar's layout.
    ToolBar1 = new QToolBar(client_);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Set before the etched lines are made, as they read the toolbar's width.
    ToolBar1->setGeometry(0, 0, window_layout::kClientWidth, window_layout::kToolbarHeight);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    makeEtchedLine(ToolBar1, 0);
    // 41 - 2 = 39, so the line fills rows 39 and 40, the toolbar's last two.
    makeEtchedLine(ToolBar1, window_layout::kToolbarHeight - 2);

    // Each button starts where the one before it ends, so changing one width means moving all the
    // buttons after it. The row ends at 445 + 60 = 505 of the 568 pixels.
    SBInicjujPort = makeSpeedButton(ToolBar1, "SBInicjujPort", 0, 55,
                                    QStringLiteral("Inicjuj port"), ToolbarPicture::GreenLamp);
    SBZamknijPort = makeSpeedButton(ToolBar1, "SBZamknijPort", 55, 55,
                                    QStringLiteral("Zamknij port"), ToolbarPicture::RedLamp);
    SBParagon3 =
        makeSpeedButton(ToolBar1, "SBParagon3", 110, 55,
                        QStringLiteral("Paragon w trybie blokowym"), ToolbarPicture::HandWriting);
    SBKorekta = makeSpeedButton(ToolBar1, "SBKorekta", 165, 55,
                                QStringLiteral("Paragon z pozycją korekcyjną"),
                                ToolbarPicture::HandWithPen);
    SBStawki = makeSpeedButton(ToolBar1, "SBStawki", 220, 55,
                               QStringLiteral("Wydruk kontrolny z bazy nazw i stawek"),
                               ToolbarPicture::ListWithArrow);
    // One pixel wider than its left neighbour, and the next is one narrower: 275 + 56 = 331, 331 +
    // 54 = 385.
    SBStawkiVat =
        makeSpeedButton(ToolBar1, "SBStawkiVat", 275, 56, QStringLiteral("Wprowadzenie stawek VAT"),
                        ToolbarPicture::LetterA);
    SBRaport = makeSpeedButton(ToolBar1, "SBRaport", 331, 54,
                               QStringLiteral("Drukuj raport fiskalny dobowy"),
                               ToolbarPicture::HandWithPrintout);
    SBWyswietlacz =
        makeSpeedButton(ToolBar1, "SBWyswietlacz", 385, 60,
                        QStringLiteral("Test wyświetlacza drukarki"), ToolbarPicture::LightBulb);
    SBOdczytajStawki = makeSpeedButton(ToolBar1, "SBOdczytajStawki", 445, 60,
                                       QStringLiteral("Odczytaj aktualne stawki podatków"),
                                       ToolbarPicture::TwoLettersUnderArrow);
}
