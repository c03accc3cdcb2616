/*
 * Handlers first pass the port check, then fill ParamBuffer and issue their sequences; results
 * come back through the shared AnswerBuffer and LastResult.
 */
#include "sequences/Exchange.h"

#include "kestrane.h"
#include "sequences/Messages.h"
#include "ui/InformationBox.h"
#include "ui/TForm1.h"

namespace Parag {

std::uint8_t AmountByte(std::int32_t value, int n) {
    if (n < 1 || n > 4) {
        return 0;
    }
    // Shift the unsigned form, so that negative values need no special case.
    const auto bits = static_cast<std::uint32_t>(value);
    // Moves byte n down to the lowest place: 20000 is 0x4E20, giving 0x20 for n = 1, 0x4E for n =
    // 2 and 0 above.
    return static_cast<std::uint8_t>((bits >> (8 * (n - 1))) & 0xFFu);
}

std::uint8_t issueSequence(const printer::SequenceFormat &sequence) {
    const std::int32_t result = RSSequence(sequence.number, sequence.mode, sequence.paramLength,
                                           AnswerBuffer.data(), ParamBuffer.data());
    LastResult = static_cast<std::uint8_t>(result & 0xFF);
    return LastResult;
}

bool clearFieldsAndCheckPort(TForm1 &form) {
    // The fields are cleared even when the command is then refused.
    form.CzyscPola();
    if (!PortOpened) {
        showInformation(messages::portNotOpen());
        return false;
    }
    return true;
}

} // namespace Parag
