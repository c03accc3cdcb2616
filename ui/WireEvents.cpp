// Every menu item, toolbar button and the timer, bound to its handler.
#include "ui/TForm1.h"

#include "ui/ErrorBox.h"

#include <QAction>
#include <QTimer>
#include <QToolButton>

namespace {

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

void TForm1::wireEvents() {
    bindHandler(this, InicjujPort, &QAction::triggered, &TForm1::InicjujPortClick);
    bindHandler(this, ZamknijPort, &QAction::triggered, &TForm1::ZamknijPortClick);
    bindHandler(this, StartBajt, &QAction::triggered, &TForm1::StartBajtClick);
    bindHandler(this, Paragon1, &QAction::triggered, &TForm1::Paragon1Click);
    // Five menu items run the handler of the toolbar button with the same purpose.
    bindHandler(this, Paragonzkorekt1, &QAction::triggered, &TForm1::SBKorektaClick);
    bindHandler(this, Stawki, &QAction::triggered, &TForm1::SBStawkiClick);
    bindHandler(this, Wprowadstawki1, &QAction::triggered, &TForm1::SBStawkiVatClick);
    bindHandler(this, Raportdobowy1, &QAction::triggered, &TForm1::SBRaportClick);
    bindHandler(this, Wyswietlacz, &QAction::triggered, &TForm1::SBWyswietlaczClick);
    bindHandler(this, Stop, &QAction::triggered, &TForm1::StopClick);
    bindHandler(this, Koniec, &QAction::triggered, &TForm1::KoniecClick);

    bindHandler(this, SBInicjujPort, &QToolButton::clicked, &TForm1::InicjujPortClick);
    bindHandler(this, SBZamknijPort, &QToolButton::clicked, &TForm1::ZamknijPortClick);
    bindHandler(this, SBParagon3, &QToolButton::clicked, &TForm1::Paragon1Click);
    bindHandler(this, SBKorekta, &QToolButton::clicked, &TForm1::SBKorektaClick);
    bindHandler(this, SBStawki, &QToolButton::clicked, &TForm1::SBStawkiClick);
    bindHandler(this, SBStawkiVat, &QToolButton::clicked, &TForm1::SBStawkiVatClick);
    bindHandler(this, SBRaport, &QToolButton::clicked, &TForm1::SBRaportClick);
    bindHandler(this, SBWyswietlacz, &QToolButton::clicked, &TForm1::SBWyswietlaczClick);
    bindHandler(this, SBOdczytajStawki, &QToolButton::clicked, &TForm1::SBOdczytajStawkiClick);

    bindHandler(this, Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
}
