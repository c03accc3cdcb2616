/*
 * Prints two fixed receipts through the session's shared exchange, each as one chain of sequences:
 * the receipt is begun with its total, then come two sale item records, then the two closing
 * sequences. Both methods refill the same parameter block through writeSaleLine before each line,
 * and a refused begin stops the chain before any line is sent.
 */
#include "session/TestReceipts.h"

#include "session/FixedContents.h"
#include "session/Messages.h"
#include "session/PrinterSession.h"
#include "session/TextField.h"

namespace sale = printer::sale_record;

void TestReceipts::printBlockModeReceipt() {
    // beginCommand has already told the operator that no port is open, so there is nothing left to
    // report here.
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    exchange.paramBuffer.fill(0);
    // The total goes in after the zeroing, which would otherwise wipe it: 20000 is 0x4E20, so the
    // four bytes are 20 4E 00 00 in hex.
    exchange.putAmount<printer::begin_block::kTotal>(fixed_contents::kBlockModeReceiptTotal);
    exchange.answerBuffer.fill(0);
    if (session_.issueSequence(printer::kBeginReceipt) != 0) {
        session_.inform(messages::blockReceiptNotBegun());
        return;
    }
    for (int line = 0; line < 2; ++line) {
        writeSaleLine();
        if (session_.issueSequence(printer::kSaleLine) != 0) {
            session_.inform(messages::saleLineFailed());
            return;
        }
    }
    endBlockModeReceipt();
}

void TestReceipts::printCorrectionReceipt() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    exchange.paramBuffer.fill(0);
    exchange.answerBuffer.fill(0);
    exchange.putAmount<printer::begin_block::kTotal>(fixed_contents::kCorrectionReceiptTotal);
    if (session_.issueSequence(printer::kBeginReceipt) != 0) {
        session_.inform(messages::correctionReceiptNotBegun());
        return;
    }
    // The sale line's result is kept but not looked at: the correction follows anyway.
    writeSaleLine();
    session_.issueSequence(printer::kSaleLine);

    writeSaleLine();
    // The correction is the same record with another marker, set after writeSaleLine because that
    // call puts the sale marker back.
    exchange.putParam<sale::kMarker>(sale::kCorrectionMarker);
    if (session_.issueSequence(printer::kSaleLine) != 0) {
        session_.inform(messages::saleLineFailed());
        return;
    }
    endBlockModeReceipt();
}

void TestReceipts::writeSaleLine() {
    using namespace fixed_contents;
    SharedExchange &exchange = session_.exchange();
    // All 49 bytes every time, the marker included, so a correction mark left
    // by an earlier line is undone.
    exchange.putParam<sale::kMarker>(sale::kSaleMarker);
    exchange.putParams<sale::kName>(text_field::blankFilledField<sale::kNameSize>(kItemName));
    exchange.putParam<sale::kTaxGroup>(sale::kTaxGroupByte);
    exchange.putParam<sale::kFlags>(sale::kFlagsByte);
    exchange.putAmount<sale::kReserved>(0);
    exchange.putParams<sale::kUnit>(text_field::blankFilledField<sale::kUnitSize>(kItemUnit));
    exchange.putAmount<sale::kQuantity>(kItemQuantity);
    exchange.putParam<sale::kPriceEscape>(sale::kPriceEscapeByte);
    exchange.putParam<sale::kPriceMarker>(sale::kPriceMarkerByte);
    exchange.putAmount<sale::kPrice>(kItemPrice);
}

void TestReceipts::endBlockModeReceipt() {
    // Neither result is looked at; the receipt is printed whatever the end of
    // its lines returned.
    session_.issueSequence(printer::kEndReceiptLines);
    // Wipes the answer to the previous sequence, so that none of it is left in the block when the
    // receipt is closed.
    session_.exchange().answerBuffer.fill(0);
    session_.issueSequence(printer::kCloseReceipt);
}
