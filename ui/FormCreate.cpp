/*
 * Selects the entries shown at start, so the lists must already be filled.
 */
#include "ui/TForm1.h"

#include <QComboBox>

void TForm1::FormCreate(QObject * /*Sender*/) {
    CBPort->setCurrentIndex(1);     // "Com2"
    CBPredkosc->setCurrentIndex(0); // "9600"
}
