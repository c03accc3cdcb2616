// The printer emulator as a child process on its own pseudo-terminal.
#pragma once

#include "control_channel/tally.h"
#include "harness/clock.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace harness {

#ifdef _WIN32
class WindowsEmulator;
#endif

// Runs the built printer-emulator with args; its device path is path().
// Under Wine (emulator_process_windows.cpp) it is the Linux emulator on COM2,
// read through the files it writes: path(), printout(), waitForPrintout(),
// tally() and stop() only (no line-relay, no terminal, no reports, no signals
// but the tally's).
// Its tally lines on stderr are kept; anything else it writes there is passed on.
// With PARAG_TEST_LINE_RELAY set (blank-separated arguments of line-relay,
// e.g. "--baud 38400 --piece 3"), path() is that of a line-relay in front of
// the emulator, so the library's bytes cross a line that hands them over in
// pieces.
// With "--listen HOST:PORT" among args, path() is the port it listens on,
// "socket://HOST:PORT" (the one picked for port 0), for TcpClient
// (tcp_client.h) or as the library's port name; port() is that port.
// Its standard input is /dev/null, or with Input::Terminal a pseudo-terminal
// the caller types on (type()).
class EmulatorProcess {
  public:
    enum class Input { None, Terminal };
    explicit EmulatorProcess(std::vector<std::string> args = {}, Input input = Input::None);
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    const std::string &path() const { return path_; }
    // The TCP port of an emulator started with --listen; 0 for a tty.
    int port() const;
    // The emulator's process while it runs; below 0 once it has ended.
    pid_t pid() const { return pid_; }
    void signal(int signalNumber) const;
    // Kills the emulator at once and waits for it.
    void killNow();
    // Waits until its printouts contain text; returns whether they do.
    bool waitForPrintout(const std::string &text,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string printout();
    // Waits until the emulator reports text on its standard error, after what
    // an earlier wait found; returns whether it did. Its reports are also
    // passed on to the caller's own standard error.
    bool waitForReport(const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next whole line it reports on standard error after the ones seen.
    std::optional<std::string>
    nextReport(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Types line and Enter on its terminal (Input::Terminal).
    void type(const std::string &line);

    // Asks the running emulator for its tally (SIGUSR2) and waits for it;
    // printout() then holds everything printed before the tally.
    std::optional<control::Tally> tally(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Ends the emulator (SIGTERM) and returns the tally it printed last.
    std::optional<control::Tally> stop();

  private:
    // The steps of the start, in order.
    int openTerminal();
    void startEmulator(std::vector<std::string> args, int terminalSide);
    void readDevicePath();
    void startRelay();
    void startReaders();

    // What the readers do, each on a thread of its own until the emulator ends.
    void readReports();
    void readPrintouts();

    std::size_t tallyLineCount();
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
    std::unique_ptr<WindowsEmulator> windows_;
#endif
};

} // namespace harness
