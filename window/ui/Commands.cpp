// The one place where every command's action and the timer are bound to what
// they run. The actions are the form's (TForm1.ui); where a command has a
// menu item and a toolbar button, both run its one action.
//
// The menu item shows the action's text (with its access key) and the
// toolbar button its picture with the action's tooltip; menus show no
// tooltips, and the picture is the button's own (ui/SpeedButton.h), so each
// keeps its own face. Neither is ever disabled: only "&Test Bajtu Statusu"
// and "Przerwij test bajtu", which have no button, change their enabled state.
#include "ui/TForm1.h"

#include "ui/ErrorBox.h"

#include <QAction>
#include <QTimer>

namespace {

// Runs run() whenever source emits signal. An exception it lets out ends that
// command alone: its error is shown in the default error box here, before it
// could unwind through Qt's frames of the signal, and the event loop that
// delivered the signal (the main one, a status-byte run's or a box's) goes on.
template <typename Source, typename Signal, typename Run>
void bind(TForm1 *form, Source *source, Signal signal, Run run) {
    QObject::connect(source, signal, form, [run] {
        try {
            run();
        } catch (...) {
            showEscapedError();
        }
    });
}

// A handler of the window, given the action as its Sender.
template <typename Source, typename Signal>
void bindHandler(TForm1 *form, Source *source, Signal signal, void (TForm1::*handler)(QObject *)) {
    bind(form, source, signal, [form, source, handler] { (form->*handler)(source); });
}

// A command of the object that owns it.
template <typename Source, typename Signal, typename Owner>
void bindCommand(TForm1 *form, Source *source, Signal signal, Owner &owner,
                 void (Owner::*command)()) {
    bind(form, source, signal, [&owner, command] { (owner.*command)(); });
}

} // namespace

void TForm1::connectCommands() {
    bindHandler(this, InicjujPort, &QAction::triggered, &TForm1::InicjujPortClick);
    bindHandler(this, ZamknijPort, &QAction::triggered, &TForm1::ZamknijPortClick);
    bindCommand(this, StartBajt, &QAction::triggered, *statusTest_, &StatusByteTest::run);
    bindCommand(this, Paragon1, &QAction::triggered, receipts_,
                &TestReceipts::printBlockModeReceipt);
    bindCommand(this, Paragonzkorekt1, &QAction::triggered, receipts_,
                &TestReceipts::printCorrectionReceipt);
    bindCommand(this, Stawki, &QAction::triggered, deviceCommands_,
                &DeviceCommands::printNamesControl);
    bindCommand(this, Wprowadstawki1, &QAction::triggered, deviceCommands_,
                &DeviceCommands::writeVatRates);
    bindCommand(this, Raportdobowy1, &QAction::triggered, deviceCommands_,
                &DeviceCommands::printDailyReport);
    bindCommand(this, Wyswietlacz, &QAction::triggered, deviceCommands_,
                &DeviceCommands::testDisplay);
    bindCommand(this, OdczytajStawki, &QAction::triggered, deviceCommands_,
                &DeviceCommands::readVatRates);
    bindHandler(this, Stop, &QAction::triggered, &TForm1::StopClick);
    bindHandler(this, Koniec, &QAction::triggered, &TForm1::KoniecClick);
    bindHandler(this, Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
}
