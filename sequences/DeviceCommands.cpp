// The device commands: the names database with its control printout, the VAT
// rates written and read back, the daily fiscal report and the display test.
// Each runs to its end in one go inside the command frame of Exchange.h.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/FixedContents.h"
#include "sequences/Messages.h"
#include "sequences/TextField.h"
#include "ui/InformationBox.h"

#include <algorithm>

using namespace Parag;

// The names database and its control printout: five name records, then the
// printout, which is asked for whatever the database write returned.
namespace names = printer::names_block;

static_assert(names::kSize <= KESTRANE_BLOCK_SIZE);
static_assert(names::kText + names::kTextSize == names::kRecordSize);

void TForm1::SBStawkiClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    ParamBuffer.fill(0);
    AnswerBuffer.fill(0);
    for (std::size_t record = 0; record < names::kRecordCount; ++record) {
        const QStringView name = fixed_contents::kNames[record];
        // Each text fills its field exactly, its last character included.
        Q_ASSERT(static_cast<std::size_t>(name.size()) == names::kTextSize);
        const auto text = text_field::blankFilledField<names::kTextSize>(name);
        const auto at = ParamBuffer.begin() + record * names::kRecordSize;
        at[names::kLead] = names::kLeadByte;
        std::copy(text.begin(), text.end(), at + names::kText);
    }
    // The database write's result is kept but not looked at.
    issueSequence(printer::kNamesDatabase);
    if (issueSequence(printer::kControlPrintout) != 0) {
        showInformation(messages::generalFailure(LastResult));
    }
}

// Writing the VAT rates and reading them back; both confirm success with a box.
void TForm1::SBStawkiVatClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    // Only the rate bytes are written; neither block is zeroed.
    putParams<printer::vat_block::kRates>(fixed_contents::kVatRates);
    if (issueSequence(printer::kWriteVatRates) != 0) {
        showInformation(messages::vatWriteFailure(LastResult));
    } else {
        showInformation(messages::vatWritten());
    }
}

void TForm1::SBOdczytajStawkiClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    // The rates come back in AnswerBuffer and stay there unread.
    AnswerBuffer.fill(0);
    if (issueSequence(printer::kReadVatRates) != 0) {
        showInformation(messages::vatReadFailure(LastResult));
    } else {
        showInformation(messages::vatRead());
    }
}

// The daily fiscal report: one sequence without parameters, silent on success.
void TForm1::SBRaportClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    AnswerBuffer.fill(0);
    if (issueSequence(printer::kDailyReport) != 0) {
        showInformation(messages::generalFailure(LastResult));
    }
}

// The display test: every segment and dot of the printer's display lit, then
// LF, ESC, 'S' to show it. Silent on success.
namespace display = printer::display_block;

void TForm1::SBWyswietlaczClick(QObject * /*Sender*/) {
    if (!clearFieldsAndCheckPort(*this)) {
        return;
    }
    // Only the 21 bytes of the text are written; neither block is zeroed.
    std::array<std::uint8_t, display::kPatternSize> pattern{};
    std::copy(fixed_contents::kDisplayPattern.begin(), fixed_contents::kDisplayPattern.end(),
              pattern.begin());
    putParams<display::kPattern>(pattern);
    putParam<display::kLineFeed>(display::kLineFeedByte);
    putParam<display::kEscape>(display::kEscapeByte);
    putParam<display::kShow>(display::kShowByte);
    if (issueSequence(printer::kDisplayText) != 0) {
        showInformation(messages::generalFailure(LastResult));
    }
}
