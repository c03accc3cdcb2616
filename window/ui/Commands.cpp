// The window's commands: one action each, which its menu item and its toolbar
// button share, and the one place where every action and the timer are bound
// to their handlers.
//
// Where a command has both, the menu item shows the action's text (with its
// access key) and the toolbar button its picture with the action's tooltip;
// menus show no tooltips, and the picture is the button's own
// (ui/SpeedButton.h), so each keeps its own face. Neither
// is ever disabled: only "&Test Bajtu Statusu" and "Przerwij test bajtu",
// which have no button, change their enabled state.
#include "ui/TForm1.h"

#include "ui/ErrorBox.h"

#include <QAction>
#include <QTimer>

namespace {

// A command's action: its text, and for a toolbar button its tooltip, which
// the menu does not show.
QAction *makeCommand(TForm1 *form, const char *name, const QString &text,
                     const QString &hint = QString()) {
    auto *action = new QAction(text, form);
    action->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
    }
    return action;
}

// Runs handler(source) whenever source emits signal. An exception the handler
// lets out ends that handler alone: its error is shown in the default error
// box here, before it could unwind through Qt's frames of the signal, and the
// event loop that delivered the signal (the main one, a status-byte run's or
// a box's) goes on.
template <typename Source, typename Signal>
void bindHandler(TForm1 *form, Source *source, Signal signal, void (TForm1::*handler)(QObject *)) {
    QObject::connect(source, signal, form, [form, source, handler] {
        try {
            (form->*handler)(source);
        } catch (...) {
            showEscapedError();
        }
    });
}

} // namespace

void TForm1::buildCommands() {
    InicjujPort = makeCommand(this, "InicjujPort", QStringLiteral("&Inicjuj"),
                              QStringLiteral("Inicjuj port"));
    ZamknijPort = makeCommand(this, "ZamknijPort", QStringLiteral("&Zamknij"),
                              QStringLiteral("Zamknij port"));
    StartBajt = makeCommand(this, "StartBajt", QStringLiteral("&Test Bajtu Statusu"));
    Paragon1 = makeCommand(this, "Paragon1", QStringLiteral("&Paragon w trybie blokowym"),
                           QStringLiteral("Paragon w trybie blokowym"));
    Paragonzkorekt1 = makeCommand(this, "Paragonzkorekt1", QStringLiteral("Paragon z &korektą"),
                                  QStringLiteral("Paragon z pozycją korekcyjną"));
    Stawki = makeCommand(this, "Stawki", QStringLiteral("Wydruk kontrolny &nazw i stawek"),
                         QStringLiteral("Wydruk kontrolny z bazy nazw i stawek"));
    Wprowadstawki1 = makeCommand(this, "Wprowadstawki1", QStringLiteral("Wprowadź &stawki"),
                                 QStringLiteral("Wprowadzenie stawek VAT"));
    Raportdobowy1 = makeCommand(this, "Raportdobowy1", QStringLiteral("&Raport dobowy"),
                                QStringLiteral("Drukuj raport fiskalny dobowy"));
    Wyswietlacz = makeCommand(this, "Wyswietlacz", QStringLiteral("Test &wyświetlacza"),
                              QStringLiteral("Test wyświetlacza drukarki"));
    OdczytajStawki =
        makeCommand(this, "OdczytajStawki", QStringLiteral("Odczytaj aktualne stawki podatków"),
                    QStringLiteral("Odczytaj aktualne stawki podatków"));
    Stop = makeCommand(this, "Stop", QStringLiteral("Przerwij test bajtu"));
    Stop->setShortcut(QKeySequence(Qt::Key_F10));
    // On the menu bar itself, without a drop-down. Its shortcut is not shown there.
    Koniec = makeCommand(this, "Koniec", QStringLiteral("&Koniec"));
    Koniec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
}

void TForm1::connectCommands() {
    bindHandler(this, InicjujPort, &QAction::triggered, &TForm1::InicjujPortClick);
    bindHandler(this, ZamknijPort, &QAction::triggered, &TForm1::ZamknijPortClick);
    bindHandler(this, StartBajt, &QAction::triggered, &TForm1::StartBajtClick);
    bindHandler(this, Paragon1, &QAction::triggered, &TForm1::Paragon1Click);
    bindHandler(this, Paragonzkorekt1, &QAction::triggered, &TForm1::SBKorektaClick);
    bindHandler(this, Stawki, &QAction::triggered, &TForm1::SBStawkiClick);
    bindHandler(this, Wprowadstawki1, &QAction::triggered, &TForm1::SBStawkiVatClick);
    bindHandler(this, Raportdobowy1, &QAction::triggered, &TForm1::SBRaportClick);
    bindHandler(this, Wyswietlacz, &QAction::triggered, &TForm1::SBWyswietlaczClick);
    bindHandler(this, OdczytajStawki, &QAction::triggered, &TForm1::SBOdczytajStawkiClick);
    bindHandler(this, Stop, &QAction::triggered, &TForm1::StopClick);
    bindHandler(this, Koniec, &QAction::triggered, &TForm1::KoniecClick);
    bindHandler(this, Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
}
