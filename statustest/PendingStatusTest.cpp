// Placeholders so that the window links before the status-byte test exists.
#include "ui/TForm1.h"

void TForm1::StartBajtClick(QObject *) {} // replaced by the status-byte test
void TForm1::StopClick(QObject *) {}      // replaced by the status-byte test
void TForm1::Timer1Timer(QObject *) {}    // replaced by the status-byte test
