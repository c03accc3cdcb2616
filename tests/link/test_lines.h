// Test helpers: the printer emulator as a child process on its own
// pseudo-terminal, and a bare pseudo-terminal whose far end a test scripts.
#pragma once

#include "emulator/tally.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testing_lines {

using Clock = std::chrono::steady_clock;

// The arguments of line-relay from PARAG_TEST_LINE_RELAY (blank-separated,
// e.g. "--baud 38400 --piece 3"); empty when it is not set.
std::vector<std::string> lineRelayArguments();

// Runs the built printer-emulator with args; its device path is path().
// Its tally lines on stderr are kept; anything else it writes there is passed on.
// With PARAG_TEST_LINE_RELAY set, path() is that of a line-relay in front of
// the emulator, so the library's bytes cross a line that hands them over in
// pieces.
class EmulatorProcess {
  public:
    explicit EmulatorProcess(std::vector<std::string> args = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    const std::string &path() const { return path_; }
    void signal(int signalNumber) const;
    // Kills the emulator at once and waits for it.
    void killNow();
    // Waits until its printouts contain text; returns whether they do.
    bool waitForPrintout(const std::string &text,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string printout();
    // Waits until the emulator reports text on its standard error, after what
    // an earlier wait found; returns whether it did. Its reports are also
    // passed on to the test's own standard error.
    bool waitForReport(const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Asks the running emulator for its tally (SIGUSR2) and waits for it;
    // printout() then holds everything printed before the tally.
    std::optional<emulator::Tally> tally(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Ends the emulator (SIGTERM) and returns the tally it printed last.
    std::optional<emulator::Tally> stop();

  private:
    std::size_t tallyLineCount();
    void startRelay();
    void stopRelay();

    pid_t pid_ = -1;
    pid_t relayPid_ = -1;
    int relayStdoutFd_ = -1;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;
    std::string path_;
    std::mutex mutex_;
    std::string printout_;
    std::vector<std::string> tallyLines_;
    std::string reports_;
    std::size_t reportsSeen_ = 0;
    std::thread drain_;
    std::thread drainErrors_;
};

// A pseudo-terminal: the library opens slavePath(), the test plays the far end
// on master().
class ScriptedLine {
  public:
    ScriptedLine();
    ~ScriptedLine();
    ScriptedLine(const ScriptedLine &) = delete;
    ScriptedLine &operator=(const ScriptedLine &) = delete;

    const std::string &slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Reads one request frame off the line; returns its tag, or -1 when none
    // came within limit.
    int readRequestTag(std::chrono::milliseconds limit = std::chrono::seconds(5));
    void write(std::span<const std::uint8_t> bytes) const;
    // Bytes waiting on the master side right now.
    std::size_t pendingBytes() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A reply frame encoded with the shared wire code.
std::vector<std::uint8_t> replyFrame(std::uint8_t kind, std::uint8_t tag, std::uint8_t error,
                                     std::vector<std::uint8_t> data);

} // namespace testing_lines
