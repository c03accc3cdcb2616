// Writing the VAT rates and reading them back; both confirm success with a box.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/FixedContents.h"
#include "sequences/Messages.h"
#include "ui/InformationBox.h"

using namespace Parag;

void TForm1::SBStawkiVatClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this)) {
        return;
    }
    // Only the rate bytes are written; neither block is zeroed.
    PutParams<printer::vat_block::kRates>(fixed_contents::kVatRates);
    if (IssueSequence(printer::kWriteVatRates) != 0) {
        ShowInformation(messages::VatWriteFailure(LastResult));
    } else {
        ShowInformation(messages::VatWritten());
    }
}

void TForm1::SBOdczytajStawkiClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this)) {
        return;
    }
    // The rates come back in AnswerBuffer and stay there unread.
    AnswerBuffer.fill(0);
    if (IssueSequence(printer::kReadVatRates) != 0) {
        ShowInformation(messages::VatReadFailure(LastResult));
    } else {
        ShowInformation(messages::VatRead());
    }
}
