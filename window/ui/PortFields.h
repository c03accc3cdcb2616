// The three fields of the port's parameters in the group "Parametry
// transmisji" and their lock state: a locked field has the button-face colour
// and takes no input (the combo boxes disabled, the time-out read-only).
#pragma once

#include "session/PortParameters.h"

#include <optional>

class QComboBox;
class QLineEdit;

class PortFields {
  public:
    PortFields(QComboBox *port, QComboBox *speed, QLineEdit *timeout)
        : port_(port), speed_(speed), timeout_(timeout) {}

    // The parameters as the fields give them: the time-out text first, then
    // the port's entry, then the speed text. A text that is not a whole
    // number is reported in the default error box and gives nothing.
    std::optional<PortParameters> read() const;

    void lockTimeout();
    // The port and the speed are locked and unlocked together.
    void lockPortAndSpeed();
    void unlockAll();

  private:
    QComboBox *port_;
    QComboBox *speed_;
    QLineEdit *timeout_;
};
