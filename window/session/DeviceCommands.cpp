#include "session/DeviceCommands.h"

#include "session/FixedContents.h"
#include "session/Messages.h"
#include "session/PrinterSession.h"
#include "session/TextField.h"

#include <algorithm>

namespace names = printer::names_block;
namespace display = printer::display_block;

static_assert(names::kSize <= KESTRANE_BLOCK_SIZE);
static_assert(names::kText + names::kTextSize == names::kRecordSize);

void DeviceCommands::printNamesControl() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    exchange.paramBuffer.fill(0);
    exchange.answerBuffer.fill(0);
    for (std::size_t record = 0; record < names::kRecordCount; ++record) {
        const QStringView name = fixed_contents::kNames[record];
        // Each text fills its field exactly, its last character included.
        Q_ASSERT(static_cast<std::size_t>(name.size()) == names::kTextSize);
        const auto text = text_field::blankFilledField<names::kTextSize>(name);
        const auto at = exchange.paramBuffer.begin() + record * names::kRecordSize;
        at[names::kLead] = names::kLeadByte;
        std::copy(text.begin(), text.end(), at + names::kText);
    }
    // The database write's result is kept but not looked at.
    session_.issueSequence(printer::kNamesDatabase);
    if (session_.issueSequence(printer::kControlPrintout) != 0) {
        session_.inform(messages::generalFailure(exchange.lastResult));
    }
}

void DeviceCommands::writeVatRates() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    // Only the rate bytes are written; neither block is zeroed.
    exchange.putParams<printer::vat_block::kRates>(fixed_contents::kVatRates);
    if (session_.issueSequence(printer::kWriteVatRates) != 0) {
        session_.inform(messages::vatWriteFailure(exchange.lastResult));
    } else {
        session_.inform(messages::vatWritten());
    }
}

void DeviceCommands::readVatRates() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    // The rates come back in the answer block and stay there unread.
    exchange.answerBuffer.fill(0);
    if (session_.issueSequence(printer::kReadVatRates) != 0) {
        session_.inform(messages::vatReadFailure(exchange.lastResult));
    } else {
        session_.inform(messages::vatRead());
    }
}

void DeviceCommands::printDailyReport() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    exchange.answerBuffer.fill(0);
    if (session_.issueSequence(printer::kDailyReport) != 0) {
        session_.inform(messages::generalFailure(exchange.lastResult));
    }
}

// The pattern, then LF, ESC, 'S' to show it.
void DeviceCommands::testDisplay() {
    if (!session_.beginCommand()) {
        return;
    }
    SharedExchange &exchange = session_.exchange();
    // Only the 21 bytes of the text are written; neither block is zeroed.
    std::array<std::uint8_t, display::kPatternSize> pattern{};
    std::copy(fixed_contents::kDisplayPattern.begin(), fixed_contents::kDisplayPattern.end(),
              pattern.begin());
    exchange.putParams<display::kPattern>(pattern);
    exchange.putParam<display::kLineFeed>(display::kLineFeedByte);
    exchange.putParam<display::kEscape>(display::kEscapeByte);
    exchange.putParam<display::kShow>(display::kShowByte);
    if (session_.issueSequence(printer::kDisplayText) != 0) {
        session_.inform(messages::generalFailure(exchange.lastResult));
    }
}
