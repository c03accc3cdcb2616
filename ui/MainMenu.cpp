// The menu bar: "Port ", "Testy" with their drop-downs, and "&Koniec", which
// runs at once.
#include "ui/TForm1.h"

#include <QMenuBar>

namespace {

// Adds an item that the menu owns. The "&" in a caption marks the letter that picks the item while
// the drop-down is open.
QAction *makeItem(QMenu *menu, const char *name, const QString &caption) {
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    return item;
}

} // namespace

// Must run before installMenuShortcuts, whose key filter searches the actions of MainMenu1 on key
// presses; an item added here with a shortcut is found without further registration.
void TForm1::buildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    Obsugaportu1 = MainMenu1->addMenu(QStringLiteral("Port "));
    Obsugaportu1->setObjectName(QStringLiteral("Obsugaportu1"));
    InicjujPort = makeItem(Obsugaportu1, "InicjujPort", QStringLiteral("&Inicjuj"));
    ZamknijPort = makeItem(Obsugaportu1, "ZamknijPort", QStringLiteral("&Zamknij"));

    Testy = MainMenu1->addMenu(QStringLiteral("Testy"));
    Testy->setObjectName(QStringLiteral("Testy"));
    // The marked letters in this drop-down (T, P, K, N, S, R, W) all differ; with a duplicate, the
    // key would only move between the items instead of running one.
    StartBajt = makeItem(Testy, "StartBajt", QStringLiteral("&Test Bajtu Statusu"));
    Paragon1 = makeItem(Testy, "Paragon1", QStringLiteral("&Paragon w trybie blokowym"));
    Paragonzkorekt1 = makeItem(Testy, "Paragonzkorekt1", QStringLiteral("Paragon z &korektą"));
    Stawki = makeItem(Testy, "Stawki", QStringLiteral("Wydruk kontrolny &nazw i stawek"));
    Wprowadstawki1 = makeItem(Testy, "Wprowadstawki1", QStringLiteral("Wprowadź &stawki"));
    Raportdobowy1 = makeItem(Testy, "Raportdobowy1", QStringLiteral("&Raport dobowy"));
    Wyswietlacz = makeItem(Testy, "Wyswietlacz", QStringLiteral("Test &wyświetlacza"));
    // The separator is an action without a shortcut, so the shortcut search passes over it.
    N2 = Testy->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Stop = makeItem(Testy, "Stop", QStringLiteral("Przerwij test bajtu"));
    Stop->setShortcut(QKeySequence(Qt::Key_F10));

    // On the menu bar itself, without a drop-down. Its shortcut is not shown there.
    Koniec = MainMenu1->addAction(QStringLiteral("&Koniec"));
    Koniec->setObjectName(QStringLiteral("Koniec"));
    // Does not clash with the plain F10 of Stop, since the shortcut search compares the modifiers
    // as well as the key.
    Koniec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
}
