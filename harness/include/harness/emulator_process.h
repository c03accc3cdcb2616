// Test helpers: the printer emulator as a child process on its own
// pseudo-terminal, and a bare pseudo-terminal whose far end a test scripts.
#pragma once

#include "emulator/tally.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
namespace windows_tests {
class WindowsEmulator;
}
#endif

namespace testing_lines {

using Clock = std::chrono::steady_clock;

// The status request's whole frame with the given tag, as the library sends it.
std::vector<std::uint8_t> statusRequestFrame(std::uint8_t tag);

// A path for a file of the test's own under the temporary directory (/tmp
// or $TMPDIR), not yet there: "<dir>/parag-<what>-<pid>-<n>".
std::string uniqueTempPath(const std::string &what);

// A program to run in a child process, with its arguments and environment
// made ready before the fork, so that the child makes only system calls: in
// a test with threads (an emulator's readers), another thread may hold the
// allocator's lock at the moment of the fork, and a child that allocates
// would wait for it for ever.
class ChildProgram {
  public:
    // environment: variables to set (a value) or to remove (nullopt); the
    // rest of the test's own environment is passed on.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    ChildProgram(std::string program, std::vector<std::string> args,
                 const Environment &environment = {});
    // In the child, once its descriptors are arranged: the child ends with
    // the test that started it. Never returns.
    [[noreturn]] void exec() const;

  private:
    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

// The arguments of line-relay from PARAG_TEST_LINE_RELAY (blank-separated,
// e.g. "--baud 38400 --piece 3"); empty when it is not set.
std::vector<std::string> lineRelayArguments();

// Runs the built printer-emulator with args; its device path is path().
// Under Wine (tests/windows/emulator_process_windows.cpp) it is the Linux
// emulator on COM2, read through the files it writes: path(), printout(),
// waitForPrintout(), tally() and stop() only (no line-relay, no terminal, no
// reports, no signals but the tally's).
// Its tally lines on stderr are kept; anything else it writes there is passed on.
// With PARAG_TEST_LINE_RELAY set, path() is that of a line-relay in front of
// the emulator, so the library's bytes cross a line that hands them over in
// pieces.
// Its standard input is /dev/null, or with Input::Terminal a pseudo-terminal
// the test types on (type()).
class EmulatorProcess {
  public:
    enum class Input { None, Terminal };
    explicit EmulatorProcess(std::vector<std::string> args = {}, Input input = Input::None);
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
    // The next whole line it reports on standard error after the ones seen.
    std::optional<std::string>
    nextReport(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Types line and Enter on its terminal (Input::Terminal).
    void type(const std::string &line);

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
    int terminal_ = -1; // the master side of its standard input
#ifdef _WIN32
    // Reads the emulator's files into printout_, reports_ and tallyLines_.
    void readFiles();
    std::unique_ptr<windows_tests::WindowsEmulator> windows_;
#endif
};

// A client of the emulator's control channel (--control PATH).
class ControlClient {
  public:
    explicit ControlClient(const std::string &socketPath);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends one command and returns its reply ("" when none came); event
    // lines that arrive meanwhile are kept for waitForEvent.
    std::string command(const std::string &line,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Sends bytes as they are, line end or not.
    void sendRaw(const std::string &bytes);
    // The next line that is not an event; nothing when none came in time.
    std::optional<std::string> nextReply(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits for an event line that contains text, after the events taken so
    // far; returns it (all events up to it are taken).
    std::optional<std::string>
    waitForEvent(const std::string &text,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The event lines received and not yet taken.
    std::vector<std::string> takeEvents();

  private:
    bool readLine(std::string &line, Clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
    std::vector<std::string> events_;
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
