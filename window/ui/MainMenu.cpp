// The menu bar: "Port ", "Testy" with their drop-downs, and "&Koniec", which
// runs at once. The items are the commands' actions (ui/Commands.cpp).
#include "ui/TForm1.h"

#include <QMenuBar>

void TForm1::buildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    Obsugaportu1 = MainMenu1->addMenu(QStringLiteral("Port "));
    Obsugaportu1->setObjectName(QStringLiteral("Obsugaportu1"));
    Obsugaportu1->addActions({InicjujPort, ZamknijPort});

    Testy = MainMenu1->addMenu(QStringLiteral("Testy"));
    Testy->setObjectName(QStringLiteral("Testy"));
    Testy->addActions(
        {StartBajt, Paragon1, Paragonzkorekt1, Stawki, Wprowadstawki1, Raportdobowy1, Wyswietlacz});
    N2 = Testy->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Testy->addAction(Stop);

    // On the menu bar itself, without a drop-down.
    MainMenu1->addAction(Koniec);
}
