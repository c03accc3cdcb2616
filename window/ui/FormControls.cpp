// The group boxes, labels, input fields and display fields of the client area,
// each at its fixed position and size.
#include "ui/TForm1.h"

#include "ui/FieldColour.h"
#include "ui/TypedComboText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

QGroupBox *makeGroupBox(QWidget *parent, const char *name, const QString &title, QRect geometry) {
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

// A label at the place and width laid out for "MS Sans Serif" at 8 points.
// Where the face in use needs more room,
// the label grows to the right, as a label sized to its text does, but never
// further than `rightLimit`, where its field begins.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry,
                  int rightLimit) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
    return label;
}

// A read-only field in the button-face colour: its text can be selected and
// copied, not changed.
QLineEdit *makeDisplayField(QWidget *parent, const char *name, const QString &text,
                            QRect geometry) {
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    field->setReadOnly(true);
    setFieldColour(field, FieldColour::ButtonFace);
    return field;
}

QComboBox *makeComboBox(QWidget *parent, const char *name, const QStringList &items,
                        QRect geometry) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // No completion: the text shown is exactly what was typed, so the port
    // read from the selected entry always agrees with what the operator sees.
    combo->setCompleter(nullptr);
    combo->addItems(items);
    combo->setCurrentIndex(-1); // no text until the window's creation selects one
    combo->setGeometry(geometry);
    setFieldColour(combo, FieldColour::Window);
    followTypedText(combo);
    return combo;
}

} // namespace

void TForm1::buildParameterControls() {
    GBParametry = makeGroupBox(client_, "GBParametry", QStringLiteral("Parametry transmisji"),
                               {0, 44, 241, 97});
    Label6 = makeLabel(GBParametry, "Label6", QStringLiteral("nazwa portu"), {80, 24, 58, 13}, 143);
    Label7 = makeLabel(GBParametry, "Label7", QStringLiteral("prędkosc transmisji"),
                       {50, 48, 89, 13}, 143);
    Label5 = makeLabel(GBParametry, "Label5", QStringLiteral("timeout (s)"), {88, 72, 48, 13}, 143);
    CBPort = makeComboBox(GBParametry, "CBPort",
                          {QStringLiteral("Com1"), QStringLiteral("Com2"), QStringLiteral("Com3"),
                           QStringLiteral("Com4")},
                          {144, 20, 89, 21});
    CBPredkosc = makeComboBox(GBParametry, "CBPredkosc",
                              {QStringLiteral("9600"), QStringLiteral("19200")}, {144, 44, 89, 21});
    ETime = new QLineEdit(QStringLiteral("1"), GBParametry);
    ETime->setObjectName(QStringLiteral("ETime"));
    ETime->setGeometry(144, 68, 89, 21);
    setFieldColour(ETime, FieldColour::Window);
}

void TForm1::buildStatusFields() {
    GBDaneSt =
        makeGroupBox(client_, "GBDaneSt", QStringLiteral("Dane o statusie"), {0, 144, 241, 73});
    Label8 = makeLabel(GBDaneSt, "Label8", QStringLiteral("ostatnio poprawnie odebrany status"),
                       {4, 20, 167, 13}, 175);
    Label9 =
        makeLabel(GBDaneSt, "Label9", QStringLiteral("ilosc zmian statusu"), {84, 44, 88, 13}, 175);
    EditStatus = makeDisplayField(GBDaneSt, "EditStatus", QStringLiteral("0"), {176, 16, 57, 21});
    EditStZmiana =
        makeDisplayField(GBDaneSt, "EditStZmiana", QStringLiteral("0"), {176, 40, 57, 21});

    GBTest = makeGroupBox(client_, "GBTest", QStringLiteral("Ilość testów bajtu statusu"),
                          {296, 44, 272, 97});
    Label1 = makeLabel(GBTest, "Label1", QStringLiteral("nr testu"), {88, 20, 35, 13}, 131);
    Label10 =
        makeLabel(GBTest, "Label10", QStringLiteral("wyników pozytywnych"), {18, 44, 105, 13}, 131);
    Label11 =
        makeLabel(GBTest, "Label11", QStringLiteral("wyników negatywnych"), {16, 68, 107, 13}, 131);
    EditLicznik = makeDisplayField(GBTest, "EditLicznik", QStringLiteral("0"), {132, 16, 121, 21});
    EditStatusOK =
        makeDisplayField(GBTest, "EditStatusOK", QStringLiteral("0"), {132, 40, 121, 21});
    EditStatusBe =
        makeDisplayField(GBTest, "EditStatusBe", QStringLiteral("0"), {132, 64, 121, 21});

    GBBledy = makeGroupBox(client_, "GBBledy",
                           QStringLiteral("Przyczyny niepowodzeń testu bajtu statusu"),
                           {296, 144, 272, 173});
    Label2 =
        makeLabel(GBBledy, "Label2", QStringLiteral("timeout nadawania"), {36, 20, 89, 13}, 131);
    Label3 =
        makeLabel(GBBledy, "Label3", QStringLiteral("timeout odbierania"), {39, 48, 86, 13}, 131);
    Label12 = makeLabel(GBBledy, "Label12", QStringLiteral("niepoprawna odp. z kasy"),
                        {7, 76, 118, 13}, 131);
    Label13 = makeLabel(GBBledy, "Label13", QStringLiteral("odebrano NAK"), {55, 104, 70, 13}, 131);
    Label4 = makeLabel(GBBledy, "Label4", QStringLiteral("inne blędy"), {77, 132, 48, 13}, 131);
    EditTNad = makeDisplayField(GBBledy, "EditTNad", QStringLiteral("0"), {132, 16, 121, 21});
    EditTOdb = makeDisplayField(GBBledy, "EditTOdb", QStringLiteral("0"), {132, 44, 121, 21});
    EditZlaOdp = makeDisplayField(GBBledy, "EditZlaOdp", QStringLiteral("0"), {132, 72, 121, 21});
    EditNak = makeDisplayField(GBBledy, "EditNak", QStringLiteral("0"), {132, 100, 121, 21});
    EditBledy = makeDisplayField(GBBledy, "EditBledy", QStringLiteral("0"), {132, 128, 121, 21});

    LabelCzas = makeLabel(client_, "LabelCzas", QStringLiteral("Czas (w sek.) działania testu "),
                          {0, 228, 138, 13}, 290);
    EditCzas = makeDisplayField(client_, "EditCzas", QString(), {0, 244, 137, 21});
}

void TForm1::buildTabOrder() {
    // Within GBBledy the order is not top to bottom: EditBledy comes before EditZlaOdp.
    QWidget *const order[] = {CBPort,      CBPredkosc,   ETime,        EditStatus, EditStZmiana,
                              EditLicznik, EditStatusOK, EditStatusBe, EditTNad,   EditTOdb,
                              EditBledy,   EditZlaOdp,   EditNak,      EditCzas};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}
