/*
 * Turns the three fields into one PortParameters value or nothing, and changes colour and input
 * state together whenever a field is locked or freed. The window's handlers read first, lock
 * around opening the port and unlock everything on closing.
 */
#include "ui/PortFields.h"

#include "ui/ErrorBox.h"
#include "ui/FieldColour.h"
#include "ui/IntegerText.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

void lockComboBox(QComboBox *combo, bool locked) {
    setFieldColour(combo, locked ? FieldColour::ButtonFace : FieldColour::Window);
    combo->setEnabled(!locked);
}

} // namespace

std::optional<PortParameters> PortFields::read() const {
    const QString timeoutText = timeout_->text();
    const std::optional<std::int32_t> timeout = integerFromText(timeoutText);
    // Leaving at the first bad text gives one error box per attempt, even when the speed is wrong
    // as well.
    if (!timeout) {
        showConversionError(timeoutText);
        return std::nullopt;
    }
    const std::int32_t port = port_->currentIndex() + 1; // 0 when no entry is selected
    const QString baudText = speed_->currentText();
    const std::optional<std::int32_t> baud = integerFromText(baudText);
    if (!baud) {
        showConversionError(baudText);
        return std::nullopt;
    }
    return PortParameters{port, *baud, *timeout};
}

void PortFields::lockTimeout() {
    setFieldColour(timeout_, FieldColour::ButtonFace);
    // Read-only rather than disabled, so the text can still be selected and copied.
    timeout_->setReadOnly(true);
}

void PortFields::lockPortAndSpeed() {
    lockComboBox(port_, true);
    lockComboBox(speed_, true);
}

void PortFields::unlockAll() {
    lockComboBox(port_, false);
    lockComboBox(speed_, false);
    setFieldColour(timeout_, FieldColour::Window);
    timeout_->setReadOnly(false);
}
