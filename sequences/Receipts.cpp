// The two test receipts: block mode with two sale lines, and a sale line with
// its correction line. Both begin with the receipt total and end with the
// block-mode receipt end.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/FixedContents.h"
#include "sequences/Messages.h"
#include "sequences/TextField.h"
#include "ui/InformationBox.h"

using namespace Parag;
namespace sale = printer::sale_record;

void TForm1::Paragon1Click(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    ParamBuffer.fill(0);
    putAmount<printer::begin_block::kTotal>(fixed_contents::kBlockModeReceiptTotal);
    AnswerBuffer.fill(0);
    if (issueSequence(printer::kBeginReceipt) != 0) {
        showInformation(messages::blockReceiptNotBegun());
        return;
    }
    for (int line = 0; line < 2; ++line) {
        PozycjaSprzedazy();
        if (issueSequence(printer::kSaleLine) != 0) {
            showInformation(messages::saleLineFailed());
            return;
        }
    }
    KoniecParagonuWTrybieBlokowym();
}

void TForm1::SBKorektaClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    ParamBuffer.fill(0);
    AnswerBuffer.fill(0);
    putAmount<printer::begin_block::kTotal>(fixed_contents::kCorrectionReceiptTotal);
    if (issueSequence(printer::kBeginReceipt) != 0) {
        showInformation(messages::correctionReceiptNotBegun());
        return;
    }
    // The sale line's result is kept but not looked at: the correction follows anyway.
    PozycjaSprzedazy();
    issueSequence(printer::kSaleLine);

    PozycjaSprzedazy();
    putParam<sale::kMarker>(sale::kCorrectionMarker);
    if (issueSequence(printer::kSaleLine) != 0) {
        showInformation(messages::saleLineFailed());
        return;
    }
    KoniecParagonuWTrybieBlokowym();
}

void TForm1::PozycjaSprzedazy() {
    using namespace fixed_contents;
    // All 49 bytes every time, the marker included, so a correction mark left
    // by an earlier line is undone.
    putParam<sale::kMarker>(sale::kSaleMarker);
    putParams<sale::kName>(text_field::blankFilledField<sale::kNameSize>(kItemName));
    putParam<sale::kTaxGroup>(sale::kTaxGroupByte);
    putParam<sale::kFlags>(sale::kFlagsByte);
    putAmount<sale::kReserved>(0);
    putParams<sale::kUnit>(text_field::blankFilledField<sale::kUnitSize>(kItemUnit));
    putAmount<sale::kQuantity>(kItemQuantity);
    putParam<sale::kPriceEscape>(sale::kPriceEscapeByte);
    putParam<sale::kPriceMarker>(sale::kPriceMarkerByte);
    putAmount<sale::kPrice>(kItemPrice);
}

void TForm1::KoniecParagonuWTrybieBlokowym() {
    // Neither result is looked at; the receipt is printed whatever the end of
    // its lines returned.
    issueSequence(printer::kEndReceiptLines);
    AnswerBuffer.fill(0);
    issueSequence(printer::kCloseReceipt);
}
