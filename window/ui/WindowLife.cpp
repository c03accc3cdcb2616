// The window's life: the defaults set at its creation, the clearing every
// printer command starts with, and the ways the program ends.
//
// Ending: "&Koniec" also stops a running status-byte test; closing the window
// only asks the application to end, so a running test goes on and the window
// stays on the screen until the test has been stopped. Neither closes the port.
#include "ui/TForm1.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace {

// Asks the application to end: posts a request that, when an event loop takes
// it, marks the application as ending. The main loop then stops once control
// is back in it; nested event processing only records the mark, and a modal
// dialog opened after it returns at once.
void postQuitRequest() {
    // exit() rather than quit(): quit() would hide every window at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace

void TForm1::FormCreate(QObject * /*Sender*/) {
    CBPort->setCurrentIndex(1);     // "Com2"
    CBPredkosc->setCurrentIndex(0); // "9600"
}

void TForm1::CzyscPola() {
    clearPanels();
    const QString zero = QStringLiteral("0");
    for (QLineEdit *field : {EditLicznik, EditTNad, EditTOdb, EditBledy, EditStatusOK, EditStatusBe,
                             EditZlaOdp, EditNak, EditStZmiana, EditStatus, EditCzas}) {
        field->setText(zero);
    }
    statusTest_->noteFieldsCleared();
}

void TForm1::KoniecClick(QObject * /*Sender*/) {
    statusTest_->requestStop();
    postQuitRequest();
}

void TForm1::closeEvent(QCloseEvent *event) {
    event->ignore();
    postQuitRequest();
}
