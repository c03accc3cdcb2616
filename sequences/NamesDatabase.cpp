// The names database and its control printout: five name records, then the
// printout, which is asked for whatever the database write returned.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/FixedContents.h"
#include "sequences/Messages.h"
#include "sequences/TextField.h"
#include "ui/InformationBox.h"

#include <algorithm>

using namespace Parag;
namespace names = printer::names_block;

static_assert(names::kSize <= KESTRANE_BLOCK_SIZE);
static_assert(names::kText + names::kTextSize == names::kRecordSize);

void TForm1::SBStawkiClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this) || !text_field::NamesCanBeSent()) {
        return;
    }
    ParamBuffer.fill(0);
    AnswerBuffer.fill(0);
    for (std::size_t record = 0; record < names::kRecordCount; ++record) {
        const QStringView name = fixed_contents::kNames[record];
        // Each text fills its field exactly, its last character included.
        Q_ASSERT(static_cast<std::size_t>(name.size()) == names::kTextSize);
        const auto text = text_field::Windows1250<names::kTextSize>(name);
        const auto at = ParamBuffer.begin() + record * names::kRecordSize;
        at[names::kLead] = names::kLeadByte;
        std::copy(text.begin(), text.end(), at + names::kText);
    }
    // The database write's result is kept but not looked at.
    IssueSequence(printer::kNamesDatabase);
    if (IssueSequence(printer::kControlPrintout) != 0) {
        ShowInformation(messages::GeneralFailure(LastResult));
    }
}
