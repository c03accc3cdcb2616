// The daily fiscal report: one sequence without parameters, silent on success.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/Messages.h"
#include "ui/InformationBox.h"

using namespace Parag;

void TForm1::SBRaportClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this)) {
        return;
    }
    AnswerBuffer.fill(0);
    if (IssueSequence(printer::kDailyReport) != 0) {
        ShowInformation(messages::GeneralFailure(LastResult));
    }
}
