#include "session/PrinterSession.h"

#include "kestrane.h"
#include "session/Messages.h"
#include "session/SessionWindow.h"
#include "session/TextCodePage.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

QString errorNumberText(std::int32_t number) {
    return QStringLiteral("Numer błędu: ") + QString::number(number);
}

// The library's error text in its block: Windows-1250, NUL-terminated. A
// block without a NUL ends before its last byte, which counts as the
// terminator, so at most 255 characters.
std::string_view linkErrorBytes(const char *block) {
    return block ? std::string_view(block, strnlen(block, KESTRANE_BLOCK_SIZE - 1))
                 : std::string_view();
}

} // namespace

PrinterSession::PrinterSession(SessionWindow &window) : window_(window) {
    shownError_.numberText = errorNumberText(0);
}

bool PrinterSession::openPort(const PortParameters &parameters) {
    const std::int32_t result =
        iInitializePort(parameters.port, parameters.baud, parameters.timeout, parameters.timeout);
    if (result > 0) {
        showLinkError();
        portOpened_ = false;
        return false;
    }
    portOpened_ = true;
    return true;
}

void PrinterSession::closePort() {
    portOpened_ = false;
    UnInitializePort();
}

// Called after a refused open and after every request of the status-byte
// test, so thousands of times a second, nearly always with the text and
// number of the call before: one block on the stack, and the panel texts made
// anew only when the library's text or number has changed. Both panels are
// set every time.
void PrinterSession::showLinkError() {
    std::array<char, KESTRANE_BLOCK_SIZE> block; // contents undefined until the call
    char *message = block.data();
    std::int32_t number = 0;
    IsError(&message, &number);

    const std::string_view raw = linkErrorBytes(message);
    if (raw != shownError_.block) {
        shownError_.block.assign(raw);
        shownError_.text =
            textFromWindows1250(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    if (number != shownError_.number) {
        shownError_.number = number;
        shownError_.numberText = errorNumberText(number);
    }
    window_.showErrorStatus(shownError_.numberText, shownError_.text);
}

bool PrinterSession::beginCommand() {
    window_.clearFields();
    if (!portOpened_) {
        window_.showInformation(messages::portNotOpen());
        return false;
    }
    return true;
}

void PrinterSession::inform(const QString &text) {
    window_.showInformation(text);
}

std::uint8_t PrinterSession::issueSequence(const printer::SequenceFormat &sequence) {
    exchange_.lastResult = issueSequence(sequence, exchange_.answerBuffer, exchange_.paramBuffer);
    return exchange_.lastResult;
}

std::uint8_t PrinterSession::issueSequence(const printer::SequenceFormat &sequence, Block &answer,
                                           Block &params) {
    const std::int32_t result = RSSequence(sequence.number, sequence.mode, sequence.paramLength,
                                           answer.data(), params.data());
    return static_cast<std::uint8_t>(result & 0xFF);
}
