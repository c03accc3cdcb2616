// The bench's session with the printer: whether the port is open, the shared
// exchange of the printer commands, and the library's last error shown in the
// window's status panels. Every call into the printer-link library goes
// through here, one at a time on the window's thread.
#pragma once

#include "printer/commands.h"
#include "session/PortParameters.h"
#include "session/SharedExchange.h"

#include <QString>

#include <cstdint>
#include <string>

class SessionWindow;

class PrinterSession {
  public:
    explicit PrinterSession(SessionWindow &window);
    PrinterSession(const PrinterSession &) = delete;
    PrinterSession &operator=(const PrinterSession &) = delete;

    // True after an open the library accepted, until the next close or the
    // next refused open.
    bool portOpened() const { return portOpened_; }

    // Opens the port. A library result above 0 is a refusal: its error is
    // shown and the port counts as closed. True when the port is open.
    bool openPort(const PortParameters &parameters);
    // Closes the port whether one was open or not; the library's answer is not read.
    void closePort();

    // The library's last error in the status panels: "Numer błędu: <n>" in
    // panel 0, the error text in panel 1, whatever the number is.
    void showLinkError();

    // The first two steps of every printer command: the window's fields
    // cleared, then "Nie zainicjowany port" while no port is open. True when
    // the command may go on.
    bool beginCommand();
    // The information box, for a command's report.
    void inform(const QString &text);

    SharedExchange &exchange() { return exchange_; }
    const SharedExchange &exchange() const { return exchange_; }
    // Issues one sequence with the exchange's blocks, stores the result's low
    // byte as the exchange's last result at once and returns it.
    std::uint8_t issueSequence(const printer::SequenceFormat &sequence);
    // One sequence with blocks of the caller's own (the status-byte test's);
    // the result's low byte.
    std::uint8_t issueSequence(const printer::SequenceFormat &sequence, Block &answer,
                               Block &params);

  private:
    // What showLinkError last put into the panels: the library's text block
    // and number as they came, and the two panel texts made from them.
    struct ShownLinkError {
        std::string block;
        std::int32_t number = 0;
        QString text;
        QString numberText;
    };

    SessionWindow &window_;
    bool portOpened_ = false;
    SharedExchange exchange_;
    ShownLinkError shownError_;
};
