// Opening and closing the printer's port, and showing the printer-link
// library's last error in the status bar. Both conversions come before any
// change, so a text that does not convert leaves everything as it was.
#include "ui/TForm1.h"

#include "kestrane.h"
#include "link/TextCodePage.h"
#include "ui/ErrorBox.h"
#include "ui/FieldColour.h"
#include "ui/IntegerText.h"
#include "ui/Parag.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The library's error text block: Windows-1250, NUL-terminated. A block
// without a NUL ends at its last byte.
QString decodeLinkErrorText(const char *block) {
    if (!block) {
        return QString();
    }
    // The last byte counts as the terminator, so at most 255 characters.
    const std::size_t length = strnlen(block, KESTRANE_BLOCK_SIZE - 1);
    return textFromWindows1250(QByteArrayView(block, static_cast<qsizetype>(length)));
}

void lockComboBox(QComboBox *combo, bool locked) {
    setFieldColour(combo, locked ? FieldColour::ButtonFace : FieldColour::Window);
    combo->setEnabled(!locked);
}

} // namespace

void TForm1::InicjujPortClick(QObject * /*Sender*/) {
    const QString timeoutText = ETime->text();
    const std::optional<std::int32_t> timeout = integerFromText(timeoutText);
    if (!timeout) {
        showConversionError(timeoutText);
        return;
    }
    const std::int32_t port = CBPort->currentIndex() + 1; // 0 when no entry is selected
    const QString baudText = CBPredkosc->currentText();
    const std::optional<std::int32_t> baud = integerFromText(baudText);
    if (!baud) {
        showConversionError(baudText);
        return;
    }

    // The time-out is locked before the call and stays locked until a close.
    setFieldColour(ETime, FieldColour::ButtonFace);
    ETime->setReadOnly(true);

    const std::int32_t result = iInitializePort(port, *baud, *timeout, *timeout);
    if (result > 0) {
        Parag::ShowLinkError();
        Parag::PortOpened = false;
        return;
    }
    lockComboBox(CBPort, true);
    lockComboBox(CBPredkosc, true);
    Parag::PortOpened = true;
}

void TForm1::ZamknijPortClick(QObject * /*Sender*/) {
    Parag::PortOpened = false;
    UnInitializePort();
    clearPanels();
    lockComboBox(CBPort, false);
    lockComboBox(CBPredkosc, false);
    setFieldColour(ETime, FieldColour::Window);
    ETime->setReadOnly(false);
}

namespace Parag {

namespace {

QString errorNumberText(std::int32_t number) {
    return QStringLiteral("Numer błędu: ") + QString::number(number);
}

// What ShowLinkError last put into the panels: the library's text block and
// number as they came, and the two panel texts made from them.
struct ShownLinkError {
    std::string block;
    std::int32_t number = 0;
    QString text;
    QString numberText = errorNumberText(0);
};

} // namespace

// Called after a failed open and after every request of the status-byte test,
// so thousands of times a second, nearly always with the text and number of
// the call before: one block on the stack, and the panel texts made anew only
// when the library's text or number has changed. Both panels are set every
// time.
void ShowLinkError() {
    std::array<char, KESTRANE_BLOCK_SIZE> block; // contents undefined until the call
    char *message = block.data();
    std::int32_t number = 0;
    IsError(&message, &number);

    static ShownLinkError shown;
    // The last byte counts as the terminator, so at most 255 characters.
    const std::string_view raw =
        message ? std::string_view(message, strnlen(message, KESTRANE_BLOCK_SIZE - 1))
                : std::string_view();
    if (raw != shown.block) {
        shown.block.assign(raw);
        shown.text = decodeLinkErrorText(message);
    }
    if (number != shown.number) {
        shown.number = number;
        shown.numberText = errorNumberText(number);
    }
    Form1->showErrorStatus(shown.numberText, shown.text);
}

} // namespace Parag
