// The two test receipts: block mode with two sale lines, and a sale line with
// its correction line. Both begin with the receipt total and end with the
// block-mode receipt end.
#pragma once

class PrinterSession;

class TestReceipts {
  public:
    explicit TestReceipts(PrinterSession &session) : session_(session) {}

    // "&Paragon w trybie blokowym": total 20000, two sale lines.
    void printBlockModeReceipt();
    // "Paragon z &korektą": total 0, a sale line and its correction.
    void printCorrectionReceipt();

  private:
    // The whole sale item record into the parameter block.
    void writeSaleLine();
    // The end of the receipt's lines, then the receipt closed.
    void endBlockModeReceipt();

    PrinterSession &session_;
};
