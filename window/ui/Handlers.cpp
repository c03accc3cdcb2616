// The window's own handlers: the port's fields belong to the window, so
// opening and closing lock and unlock them here around the session's call;
// stopping also empties the status panels.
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

// "Przerwij test bajtu" (F10): asks a running test to stop after its current
// request. Outside a run it only empties the status panels.
void TForm1::StopClick(QObject * /*Sender*/) {
    statusTest_->requestStop();
    clearPanels();
}

// Kept as a handler of the window: the tests fire the timer's event directly.
void TForm1::Timer1Timer(QObject * /*Sender*/) {
    statusTest_->countInterval();
}
