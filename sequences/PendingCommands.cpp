// Placeholders so that the window links before the printer commands exist.
#include "ui/TForm1.h"

void TForm1::Paragon1Click(QObject *) {}         // replaced by the test receipts
void TForm1::SBKorektaClick(QObject *) {}        // replaced by the test receipts
void TForm1::PozycjaSprzedazy() {}               // replaced by the test receipts
void TForm1::KoniecParagonuWTrybieBlokowym() {}  // replaced by the test receipts
void TForm1::SBStawkiClick(QObject *) {}         // replaced by the device commands
void TForm1::SBStawkiVatClick(QObject *) {}      // replaced by the device commands
void TForm1::SBOdczytajStawkiClick(QObject *) {} // replaced by the device commands
void TForm1::SBRaportClick(QObject *) {}         // replaced by the device commands
void TForm1::SBWyswietlaczClick(QObject *) {}    // replaced by the device commands
