// Ending the program: "&Koniec" also stops a running status-byte test; closing
// the window only asks the application to end, so a running test goes on and
// the window stays on the screen until the test has been stopped. Neither
// closes the port.
#include "ui/TForm1.h"

#include "ui/Parag.h"
#include "ui/QuitRequest.h"

#include <QCloseEvent>

void TForm1::KoniecClick(QObject * /*Sender*/) {
    Parag::StopRequested = true;
    postQuitRequest();
}

void TForm1::closeEvent(QCloseEvent *event) {
    event->ignore();
    postQuitRequest();
}
