// The device commands: the names database with its control printout, the VAT
// rates written and read back, the daily fiscal report and the display test.
// Each runs to its end in one go inside the session's command frame.
#pragma once

class PrinterSession;

class DeviceCommands {
  public:
    explicit DeviceCommands(PrinterSession &session) : session_(session) {}

    // Five name records, then the control printout, asked for whatever the
    // database write returned.
    void printNamesControl();
    // The VAT rates written, and read back; both confirm success with a box.
    void writeVatRates();
    void readVatRates();
    // The daily fiscal report: one sequence without parameters, silent on success.
    void printDailyReport();
    // Every segment and dot of the printer's display lit. Silent on success.
    void testDisplay();

  private:
    PrinterSession &session_;
};
