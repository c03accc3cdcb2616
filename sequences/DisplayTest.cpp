// The display test: every segment and dot of the printer's display lit, then
// LF, ESC, 'S' to show it. Silent on success.
#include "ui/TForm1.h"

#include "sequences/Exchange.h"
#include "sequences/FixedContents.h"
#include "sequences/Messages.h"
#include "ui/InformationBox.h"

#include <algorithm>

using namespace Parag;
namespace display = printer::display_block;

void TForm1::SBWyswietlaczClick(QObject * /*Sender*/) {
    if (!PortReadyForCommand(*this)) {
        return;
    }
    // Only the 21 bytes of the text are written; neither block is zeroed.
    std::array<std::uint8_t, display::kPatternSize> pattern{};
    std::copy(fixed_contents::kDisplayPattern.begin(), fixed_contents::kDisplayPattern.end(),
              pattern.begin());
    PutParams<display::kPattern>(pattern);
    PutParam<display::kLineFeed>(display::kLineFeedByte);
    PutParam<display::kEscape>(display::kEscapeByte);
    PutParam<display::kShow>(display::kShowByte);
    if (IssueSequence(printer::kDisplayText) != 0) {
        ShowInformation(messages::GeneralFailure(LastResult));
    }
}
