// The toolbar along the top edge: nine flat buttons side by side, each with a
// picture of its own and the tooltip of its command, between two etched lines.
#include "ui/TForm1.h"

#include "ui/SpeedButton.h"
#include "ui/ToolbarPictures.h"
#include "ui/WindowLayout.h"

#include <QAction>
#include <QFrame>
#include <QToolBar>
#include <QToolButton>

namespace {

QFrame *makeEtchedLine(QWidget *parent, int top) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, top, parent->width(), 2);
    return line;
}

// A flat button at its fixed place that runs the command's action, with the
// action's tooltip and a picture of its own.
QToolButton *makeSpeedButton(QWidget *parent, const char *name, int left, int width,
                             QAction *command, ToolbarPicture picture) {
    auto *button = new SpeedButton(parent, command, toolbarPicture(picture));
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 2, width, 30);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

void TForm1::buildToolbar() {
    // A plain child at a fixed place; the buttons sit at their own positions
    // rather than in the toolbar's layout.
    ToolBar1 = new QToolBar(client_);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, window_layout::kClientWidth, window_layout::kToolbarHeight);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    makeEtchedLine(ToolBar1, 0);
    makeEtchedLine(ToolBar1, window_layout::kToolbarHeight - 2);

    SBInicjujPort =
        makeSpeedButton(ToolBar1, "SBInicjujPort", 0, 55, InicjujPort, ToolbarPicture::GreenLamp);
    SBZamknijPort =
        makeSpeedButton(ToolBar1, "SBZamknijPort", 55, 55, ZamknijPort, ToolbarPicture::RedLamp);
    SBParagon3 =
        makeSpeedButton(ToolBar1, "SBParagon3", 110, 55, Paragon1, ToolbarPicture::HandWriting);
    SBKorekta = makeSpeedButton(ToolBar1, "SBKorekta", 165, 55, Paragonzkorekt1,
                                ToolbarPicture::HandWithPen);
    SBStawki =
        makeSpeedButton(ToolBar1, "SBStawki", 220, 55, Stawki, ToolbarPicture::ListWithArrow);
    SBStawkiVat =
        makeSpeedButton(ToolBar1, "SBStawkiVat", 275, 56, Wprowadstawki1, ToolbarPicture::LetterA);
    SBRaport = makeSpeedButton(ToolBar1, "SBRaport", 331, 54, Raportdobowy1,
                               ToolbarPicture::HandWithPrintout);
    SBWyswietlacz =
        makeSpeedButton(ToolBar1, "SBWyswietlacz", 385, 60, Wyswietlacz, ToolbarPicture::LightBulb);
    SBOdczytajStawki = makeSpeedButton(ToolBar1, "SBOdczytajStawki", 445, 60, OdczytajStawki,
                                       ToolbarPicture::TwoLettersUnderArrow);
}
