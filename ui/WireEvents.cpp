// Every menu item, toolbar button and the timer, bound to its handler.
#include "ui/TForm1.h"

#include <QAction>
#include <QTimer>
#include <QToolButton>

void TForm1::wireEvents() {
    connect(InicjujPort, &QAction::triggered, this, [this] { InicjujPortClick(InicjujPort); });
    connect(ZamknijPort, &QAction::triggered, this, [this] { ZamknijPortClick(ZamknijPort); });
    connect(StartBajt, &QAction::triggered, this, [this] { StartBajtClick(StartBajt); });
    connect(Paragon1, &QAction::triggered, this, [this] { Paragon1Click(Paragon1); });
    connect(Paragonzkorekt1, &QAction::triggered, this,
            [this] { SBKorektaClick(Paragonzkorekt1); });
    // The two menu items run the commands of the toolbar buttons with the same purpose.
    connect(Stawki, &QAction::triggered, this, [this] { SBStawkiClick(Stawki); });
    connect(Wprowadstawki1, &QAction::triggered, this,
            [this] { SBStawkiVatClick(Wprowadstawki1); });
    connect(Raportdobowy1, &QAction::triggered, this, [this] { SBRaportClick(Raportdobowy1); });
    connect(Wyswietlacz, &QAction::triggered, this, [this] { SBWyswietlaczClick(Wyswietlacz); });
    connect(Stop, &QAction::triggered, this, [this] { StopClick(Stop); });
    connect(Koniec, &QAction::triggered, this, [this] { KoniecClick(Koniec); });

    connect(SBInicjujPort, &QToolButton::clicked, this,
            [this] { InicjujPortClick(SBInicjujPort); });
    connect(SBZamknijPort, &QToolButton::clicked, this,
            [this] { ZamknijPortClick(SBZamknijPort); });
    connect(SBParagon3, &QToolButton::clicked, this, [this] { Paragon1Click(SBParagon3); });
    connect(SBKorekta, &QToolButton::clicked, this, [this] { SBKorektaClick(SBKorekta); });
    connect(SBStawki, &QToolButton::clicked, this, [this] { SBStawkiClick(SBStawki); });
    connect(SBStawkiVat, &QToolButton::clicked, this, [this] { SBStawkiVatClick(SBStawkiVat); });
    connect(SBRaport, &QToolButton::clicked, this, [this] { SBRaportClick(SBRaport); });
    connect(SBWyswietlacz, &QToolButton::clicked, this,
            [this] { SBWyswietlaczClick(SBWyswietlacz); });
    connect(SBOdczytajStawki, &QToolButton::clicked, this,
            [this] { SBOdczytajStawkiClick(SBOdczytajStawki); });

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}
