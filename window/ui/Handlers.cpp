// The command handlers: each hands its command to the object that owns it.
// The port's fields belong to the window, so opening and closing lock and
// unlock them here around the session's call.
#include "ui/TForm1.h"

void TForm1::InicjujPortClick(QObject * /*Sender*/) {
    const std::optional<PortParameters> parameters = portFields_->read();
    if (!parameters) {
        return;
    }
    // The time-out is locked before the call and stays locked until a close.
    portFields_->lockTimeout();
    if (session_.openPort(*parameters)) {
        portFields_->lockPortAndSpeed();
    }
}

void TForm1::ZamknijPortClick(QObject * /*Sender*/) {
    session_.closePort();
    clearPanels();
    portFields_->unlockAll();
}

void TForm1::Paragon1Click(QObject * /*Sender*/) {
    receipts_.printBlockModeReceipt();
}

void TForm1::SBKorektaClick(QObject * /*Sender*/) {
    receipts_.printCorrectionReceipt();
}

void TForm1::SBStawkiClick(QObject * /*Sender*/) {
    deviceCommands_.printNamesControl();
}

void TForm1::SBStawkiVatClick(QObject * /*Sender*/) {
    deviceCommands_.writeVatRates();
}

void TForm1::SBOdczytajStawkiClick(QObject * /*Sender*/) {
    deviceCommands_.readVatRates();
}

void TForm1::SBRaportClick(QObject * /*Sender*/) {
    deviceCommands_.printDailyReport();
}

void TForm1::SBWyswietlaczClick(QObject * /*Sender*/) {
    deviceCommands_.testDisplay();
}

void TForm1::StartBajtClick(QObject * /*Sender*/) {
    statusTest_->run();
}

// "Przerwij test bajtu" (F10): asks a running test to stop after its current
// request. Outside a run it only empties the status panels.
void TForm1::StopClick(QObject * /*Sender*/) {
    statusTest_->requestStop();
    clearPanels();
}

void TForm1::Timer1Timer(QObject * /*Sender*/) {
    statusTest_->countInterval();
}
