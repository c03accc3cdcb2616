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
    if (!PortReadyForCommand(*this) || !text_field::NamesCanBeSent()) {
        return;
    }
    ParamBuffer.fill(0);
    PutAmount<printer::begin_block::kTotal>(fixed_contents::kBlockModeReceiptTotal);
    AnswerBuffer.fill(0);
    if (IssueSequence(printer::kBeginReceipt) != 0) {
        ShowInformation(messages::BlockReceiptNotBegun());
        return;
    }
    for (int line = 0; line < 2; ++line) {
        PozycjaSprzedazy();
        if (IssueSequence(printer::kSaleLine) != 0) {
            ShowInformation(messages::SaleLineFailed());
            return;
        }
    }
    KoniecParagonuWTrybieBlokowym();
}

void TForm1::SBKorektaClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this) || !text_field::NamesCanBeSent()) {
        return;
    }
    ParamBuffer.fill(0);
    AnswerBuffer.fill(0);
    PutAmount<printer::begin_block::kTotal>(fixed_contents::kCorrectionReceiptTotal);
    if (IssueSequence(printer::kBeginReceipt) != 0) {
        ShowInformation(messages::CorrectionReceiptNotBegun());
        return;
    }
    // The sale line's result is kept but not looked at: the correction follows anyway.
    PozycjaSprzedazy();
    IssueSequence(printer::kSaleLine);

    PozycjaSprzedazy();
    PutParam<sale::kMarker>(sale::kCorrectionMarker);
    if (IssueSequence(printer::kSaleLine) != 0) {
        ShowInformation(messages::SaleLineFailed());
        return;
    }
    KoniecParagonuWTrybieBlokowym();
}

void TForm1::PozycjaSprzedazy() {
    using namespace fixed_contents;
    // All 49 bytes every time, the marker included, so a correction mark left
    // by an earlier line is undone.
    PutParam<sale::kMarker>(sale::kSaleMarker);
    PutParams<sale::kName>(text_field::Windows1250<sale::kNameSize>(kItemName));
    PutParam<sale::kTaxGroup>(sale::kTaxGroupByte);
    PutParam<sale::kFlags>(sale::kFlagsByte);
    PutAmount<sale::kReserved>(0);
    PutParams<sale::kUnit>(text_field::Windows1250<sale::kUnitSize>(kItemUnit));
    PutAmount<sale::kQuantity>(kItemQuantity);
    PutParam<sale::kPriceEscape>(sale::kPriceEscapeByte);
    PutParam<sale::kPriceMarker>(sale::kPriceMarkerByte);
    PutAmount<sale::kPrice>(kItemPrice);
}

void TForm1::KoniecParagonuWTrybieBlokowym() {
    // Neither result is looked at; the receipt is printed whatever the end of
    // its lines returned.
    IssueSequence(printer::kEndReceiptLines);
    AnswerBuffer.fill(0);
    IssueSequence(printer::kCloseReceipt);
}
