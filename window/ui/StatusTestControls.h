// The window's side of the status-byte test: its reports mapped onto the
// window's controls. Counts, the status byte and the seconds go into the
// display fields as decimal text; a run locks "&Test Bajtu Statusu" and the
// four group boxes and offers "Przerwij test bajtu"; the timer is Timer1.
#pragma once

#include "statustest/StatusTestView.h"

#include <array>

class QAction;
class QGroupBox;
class QLineEdit;
class QTimer;
class TForm1;

class StatusTestControls final : public StatusTestView {
  public:
    // The form's controls must exist already.
    explicit StatusTestControls(const TForm1 &form);

    void showCount(StatusCounter counter, std::int32_t count) override;
    void showStatus(std::uint8_t status) override;
    void showElapsedSeconds(std::int32_t seconds) override;
    void showRunActive(bool active) override;
    void startTimer() override;
    void stopTimer() override;
    int timerIntervalMs() const override;

  private:
    QLineEdit *fieldOf(StatusCounter counter) const;

    QLineEdit *editStatus_;
    QLineEdit *editStZmiana_;
    QLineEdit *editLicznik_;
    QLineEdit *editStatusOK_;
    QLineEdit *editStatusBe_;
    QLineEdit *editTNad_;
    QLineEdit *editTOdb_;
    QLineEdit *editZlaOdp_;
    QLineEdit *editNak_;
    QLineEdit *editBledy_;
    QLineEdit *editCzas_;
    QAction *startBajt_;
    QAction *stop_;
    std::array<QGroupBox *, 4> groups_;
    QTimer *timer1_;
};
