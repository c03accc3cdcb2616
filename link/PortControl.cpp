// Opening and closing the printer's port. Both conversions come before any
// change, so a text that does not convert leaves everything as it was.
#include "ui/TForm1.h"

#include "kestrane.h"
#include "ui/FieldColour.h"
#include "ui/IntegerText.h"
#include "ui/Parag.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

void lockComboBox(QComboBox *combo, bool locked) {
    setFieldColour(combo, locked ? FieldColour::ButtonFace : FieldColour::Window);
    combo->setEnabled(!locked);
}

} // namespace

void TForm1::InicjujPortClick(QObject * /*Sender*/) {
    const QString timeoutText = ETime->text();
    const std::optional<std::int32_t> timeout = StrToInt(timeoutText);
    if (!timeout) {
        ShowConversionError(timeoutText);
        return;
    }
    const std::int32_t port = CBPort->currentIndex() + 1; // 0 when no entry is selected
    const QString baudText = CBPredkosc->currentText();
    const std::optional<std::int32_t> baud = StrToInt(baudText);
    if (!baud) {
        ShowConversionError(baudText);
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
    setPanelText(1, QString());
    setPanelText(0, QString());
    lockComboBox(CBPort, false);
    lockComboBox(CBPredkosc, false);
    setFieldColour(ETime, FieldColour::Window);
    ETime->setReadOnly(false);
}
