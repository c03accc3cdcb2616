#include "ui/TForm1.h"

#include "ui/InformationBox.h"
#include "ui/MenuShortcuts.h"
#include "ui/StatusTestControls.h"
#include "ui/ToolbarPictures.h"

#include <QComboBox>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

// The window's flags and icon, its font and centring are set here: a form
// holds none of them (its font has no pixel size).
TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Ui::TForm1() {
    setWindowIcon(windowPicture());

    // The window's face, "MS Sans Serif", is a narrow bitmap font that is rarely
    // installed. Its stand-ins are wider, so they are set one pixel smaller: the
    // labels then fit the places laid out for "MS Sans Serif" at 8 points.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans Condensed"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(10);
    setFont(font); // before the controls are made, so that the labels are sized in it

    setupUi(this);
    completeForm();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    // The test's seconds count these events: keep them on the 5-second beat
    // rather than the 5 % slack a coarse timer allows.
    Timer1->setTimerType(Qt::PreciseTimer);

    portFields_.emplace(CBPort, CBPredkosc, ETime);
    SessionWindow &window = *this;
    statusTestControls_ = std::make_unique<StatusTestControls>(*this);
    statusTest_ = std::make_unique<StatusByteTest>(session_, window, *statusTestControls_);

    connectCommands();
    installMenuShortcuts(this);

    // The client area has a fixed size; the window follows it and the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    CBPort->setFocus();

    FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::clearFields() {
    CzyscPola();
}

void TForm1::showInformation(const QString &text) {
    ::showInformation(text);
}
