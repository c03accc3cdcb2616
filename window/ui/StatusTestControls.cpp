/*
 * Carries the status-byte test's reports to the window: StatusByteTest calls this object through
 * StatusTestView, and each call sets a control or drives the timer. It keeps no counts or run
 * state of its own, only pointers to controls that the form owns.
 */
#include "ui/StatusTestControls.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>

// Copies the pointers as they are now, so the form must have run setupUi and made Timer1 first;
// Timer1 is null until then.
StatusTestControls::StatusTestControls(const TForm1 &form)
    : editStatus_(form.EditStatus), editStZmiana_(form.EditStZmiana),
      editLicznik_(form.EditLicznik), editStatusOK_(form.EditStatusOK),
      editStatusBe_(form.EditStatusBe), editTNad_(form.EditTNad), editTOdb_(form.EditTOdb),
      editZlaOdp_(form.EditZlaOdp), editNak_(form.EditNak), editBledy_(form.EditBledy),
      editCzas_(form.EditCzas), startBajt_(form.StartBajt),
      stop_(form.Stop), groups_{form.GBParametry, form.GBDaneSt, form.GBTest, form.GBBledy},
      timer1_(form.Timer1) {}

QLineEdit *StatusTestControls::fieldOf(StatusCounter counter) const {
    switch (counter) {
    case StatusCounter::TestCount:
        return editLicznik_;
    case StatusCounter::PositiveCount:
        return editStatusOK_;
    case StatusCounter::NegativeCount:
        return editStatusBe_;
    case StatusCounter::TransmitTimeoutCount:
        return editTNad_;
    case StatusCounter::ReceiveTimeoutCount:
        return editTOdb_;
    case StatusCounter::BadAnswerCount:
        return editZlaOdp_;
    case StatusCounter::NakCount:
        return editNak_;
    case StatusCounter::OtherErrorCount:
        return editBledy_;
    case StatusCounter::StatusChangeCount:
        return editStZmiana_;
    }
    return editBledy_; // not reached: every counter is named above
}

void StatusTestControls::showCount(StatusCounter counter, std::int32_t count) {
    fieldOf(counter)->setText(QString::number(count));
}

void StatusTestControls::showStatus(std::uint8_t status) {
    // The byte is promoted to int, so 65 is shown as "65", not as the character "A".
    editStatus_->setText(QString::number(status));
}

void StatusTestControls::showElapsedSeconds(std::int32_t seconds) {
    editCzas_->setText(QString::number(seconds));
}

// The start command first, then the stop command, then the group boxes in
// their order on the window.
void StatusTestControls::showRunActive(bool active) {
    startBajt_->setEnabled(!active);
    stop_->setEnabled(active);
    // Disabling a group disables its children too. A child disabled on its own account, as
    // PortFields does with its combo boxes, stays disabled when the group comes back.
    for (QGroupBox *group : groups_) {
        group->setEnabled(!active);
    }
}

void StatusTestControls::startTimer() {
    // Starting a timer that already runs begins a fresh full interval.
    timer1_->start();
}

void StatusTestControls::stopTimer() {
    timer1_->stop();
}

int StatusTestControls::timerIntervalMs() const {
    // In milliseconds: the window's constructor sets 5000, which is 5 seconds between ticks.
    return timer1_->interval();
}
