// "Przerwij test bajtu" (F10): asks a running status-byte test to stop after
// its current iteration. Outside a run it only empties the status panels.
#include "ui/TForm1.h"

#include "ui/Parag.h"

void TForm1::StopClick(QObject * /*Sender*/) {
    Parag::StopRequested = true;
    setPanelText(1, QString());
    setPanelText(0, QString());
}
