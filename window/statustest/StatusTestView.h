// What the status-byte test shows and switches in the window it runs in: its
// counts, the status byte and the seconds in their fields, the controls that a
// run locks, and the five-second timer. The window maps these onto its
// controls; the test never sees them.
#pragma once

#include <cstdint>

// The nine counts of a run, each shown in a field of its own.
enum class StatusCounter {
    TestCount,
    PositiveCount,
    NegativeCount,
    TransmitTimeoutCount,
    ReceiveTimeoutCount,
    BadAnswerCount,
    NakCount,
    OtherErrorCount,
    StatusChangeCount,
};

class StatusTestView {
  public:
    virtual void showCount(StatusCounter counter, std::int32_t count) = 0;
    // The status byte of a positive answer.
    virtual void showStatus(std::uint8_t status) = 0;
    virtual void showElapsedSeconds(std::int32_t seconds) = 0;
    // While a run is active its start command and the four group boxes take
    // no input and the stop command is offered; after it, the other way round.
    virtual void showRunActive(bool active) = 0;
    // The timer's first event comes one interval after the start.
    virtual void startTimer() = 0;
    virtual void stopTimer() = 0;
    // The timer's interval as it is now; it is read anew at every event.
    virtual int timerIntervalMs() const = 0;

  protected:
    ~StatusTestView() = default;
};
