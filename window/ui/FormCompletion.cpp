// What the form TForm1.ui cannot say, done once its controls exist: the
// toolbar's buttons at fixed places with their commands and pictures, labels
// sized to their text, the fields' colours from the system's palette, the
// combo boxes' typing rules, the separator's name and the status panels'
// full text.
#include "ui/TForm1.h"

#include "ui/FieldColour.h"
#include "ui/StatusPanelText.h"
#include "ui/ToolbarPictures.h"
#include "ui/TypedComboText.h"

#include <algorithm>
#include <utility>

namespace {

// A label at the place and width laid out for "MS Sans Serif" at 8 points.
// Where the face in use needs more room, the label grows to the right, as a
// label sized to its text does, but never further than `rightLimit`, where
// its field begins.
void fitLabelToText(QLabel *label, int rightLimit) {
    QRect geometry = label->geometry();
    const QString text = label->text();
    const int room = rightLimit - geometry.x();
    int needed = label->fontMetrics().horizontalAdvance(text);
    if (needed > room) {
        // Still too wide (on Windows every advance of the stand-in face is
        // rounded up to a whole pixel): its letters move just as much closer
        // together as it takes to end before the field.
        QFont tighter = label->font();
        tighter.setLetterSpacing(QFont::AbsoluteSpacing,
                                 -(needed - room + 0.5) / static_cast<qreal>(text.size()));
        label->setFont(tighter);
        needed = label->fontMetrics().horizontalAdvance(text);
    }
    if (needed > geometry.width()) {
        geometry.setWidth(std::min(needed, room));
    }
    label->setGeometry(geometry);
}

// An editable combo box without completion: the text shown is exactly what
// was typed, so the port read from the selected entry always agrees with what
// the operator sees.
void completeComboBox(QComboBox *combo) {
    combo->setCompleter(nullptr);
    setFieldColour(combo, FieldColour::Window);
    followTypedText(combo);
}

} // namespace

void TForm1::completeForm() {
    // uic puts a toolbar's children into its row; the toolbar's edge lines and
    // buttons stand at their own places, so the form lays them out on the
    // client area (the toolbar is at its top left corner) and they move into
    // the toolbar here.
    for (QFrame *edge : {toolbarTopEdge, toolbarBottomEdge}) {
        edge->setParent(ToolBar1);
    }
    // A form can give a button neither a default action nor a picture cut from
    // a two-image bitmap.
    const struct {
        SpeedButton *button;
        QAction *command;
        ToolbarPicture picture;
    } buttons[] = {
        {SBInicjujPort, InicjujPort, ToolbarPicture::GreenLamp},
        {SBZamknijPort, ZamknijPort, ToolbarPicture::RedLamp},
        {SBParagon3, Paragon1, ToolbarPicture::HandWriting},
        {SBKorekta, Paragonzkorekt1, ToolbarPicture::HandWithPen},
        {SBStawki, Stawki, ToolbarPicture::ListWithArrow},
        {SBStawkiVat, Wprowadstawki1, ToolbarPicture::LetterA},
        {SBRaport, Raportdobowy1, ToolbarPicture::HandWithPrintout},
        {SBWyswietlacz, Wyswietlacz, ToolbarPicture::LightBulb},
        {SBOdczytajStawki, OdczytajStawki, ToolbarPicture::TwoLettersUnderArrow},
    };
    for (const auto &[button, command, picture] : buttons) {
        button->setParent(ToolBar1);
        button->setCommand(command, toolbarPicture(picture));
    }

    // Sized to the face in use, which only shows at run time; each ends before
    // the fields of its group (LabelCzas before the group boxes on its right).
    const std::pair<QLabel *, int> labels[] = {
        {Label6, 143},  {Label7, 143},  {Label5, 143},  {Label8, 175},    {Label9, 175},
        {Label1, 131},  {Label10, 131}, {Label11, 131}, {Label2, 131},    {Label3, 131},
        {Label12, 131}, {Label13, 131}, {Label4, 131},  {LabelCzas, 290},
    };
    for (const auto &[label, rightLimit] : labels) {
        fitLabelToText(label, rightLimit);
    }

    // The system's colours, read at run time.
    completeComboBox(CBPort);
    completeComboBox(CBPredkosc);
    setFieldColour(ETime, FieldColour::Window);
    for (QLineEdit *display : {EditStatus, EditStZmiana, EditLicznik, EditStatusOK, EditStatusBe,
                               EditTNad, EditTOdb, EditZlaOdp, EditNak, EditBledy, EditCzas}) {
        setFieldColour(display, FieldColour::ButtonFace);
    }

    // A form's separator has no name.
    const QList<QAction *> testItems = Testy->actions();
    N2 = testItems.at(testItems.indexOf(Stop) - 1);
    N2->setObjectName(QStringLiteral("N2"));

    // A long text is cut at the panel's right edge, and reached whole through
    // its context menu or a double click.
    status_panel_text::offerFullText(panel0);
    status_panel_text::offerFullText(panel1);
}
