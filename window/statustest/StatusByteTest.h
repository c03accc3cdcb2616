// The status-byte test: status requests one after another until the operator
// stops the run, each result counted by its kind and the status byte of every
// positive answer watched for changes. Pending events are let through twice
// per request, so the window, the timer, the stop and end commands, port
// control and the printer commands all stay usable, nested inside the run.
#pragma once

#include "statustest/RunClock.h"
#include "statustest/StatusResult.h"
#include "statustest/StatusTestRun.h"

#include <cstdint>
#include <optional>

class PrinterSession;
class SessionWindow;
class StatusTestView;

class StatusByteTest {
  public:
    enum class State {
        Idle,      // no stop asked since the last start, and no run going on
        Running,   // a run requests statuses until a stop is asked
        StopAsked, // a stop was asked since the last start; a run going on
                   // ends after its current request. A start clears it.
    };

    // The run's seconds are read from `clock`; the program keeps the default.
    StatusByteTest(PrinterSession &session, SessionWindow &window, StatusTestView &view,
                   RunClock clock = steadyClockMs);
    StatusByteTest(const StatusByteTest &) = delete;
    StatusByteTest &operator=(const StatusByteTest &) = delete;

    // Runs the test until a stop is asked; refused while the port is closed.
    void run();
    // Asks a running test to stop after its current request. Outside a run it
    // is kept until the next start, which clears it.
    void requestStop();
    // One timer interval more: the seconds counted and shown, and the request
    // and positive-result counts refreshed at the next chance.
    void countInterval();
    // The window's fields were set to "0": the next positive result shows the
    // status and its change count again.
    void noteFieldsCleared();

    State state() const { return state_; }
    bool stopRequested() const { return state_ == State::StopAsked; }
    // True from a timer interval until the counts have been refreshed.
    bool refreshPending() const { return refreshPending_; }
    // The seconds of the latest run, kept until the next run starts.
    std::int32_t elapsedSeconds() const { return elapsedSeconds_; }

  private:
    class RunEnd;

    void beginRun(StatusTestRun &run);
    void endRun(const StatusTestRun &run);
    std::uint8_t requestStatus(StatusTestRun &run);
    void countRequest(StatusTestRun &run);
    void countResult(StatusTestRun &run, std::uint8_t result);
    void countPositive(StatusTestRun &run);
    void watchStatus(StatusTestRun &run, std::uint8_t status);
    void redisplayStatusAfterClear(const StatusTestRun &run);
    void countNegative(StatusTestRun &run, StatusResultKind kind);
    void showAllCounts(const StatusTestRun &run);

    PrinterSession &session_;
    SessionWindow &window_;
    StatusTestView &view_;
    const RunClock clock_;

    State state_ = State::Idle;
    bool refreshPending_ = false;
    bool fieldsCleared_ = false;
    std::int32_t elapsedSeconds_ = 0;
    // When the running run began, on clock_; empty between runs.
    std::optional<std::int64_t> runStartMs_;
};
