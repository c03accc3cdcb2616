// The Linux printer emulator seen from a Windows program under Wine: started
// as a Unix process on a pseudo-terminal linked as Wine's COM port.
//
// Wine starts a Unix executable given to CreateProcess, but hands back no
// process handle and no pipes, so the emulator runs under /bin/sh, which
// writes its process id and sends its printouts (standard output) and its
// reports and tallies (standard error) to files in the Wine prefix; signals
// go to it through /bin/kill.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

class WindowsEmulator {
  public:
    // Starts the emulator with args, linked as COM<com>, and waits until the
    // link is there.
    WindowsEmulator(int com, std::vector<std::string> args = {});
    // Ends it with SIGTERM unless it was killed, and waits for its link to go.
    ~WindowsEmulator();
    // The same, now: once it returns true, errors() holds its last tally.
    bool stop();
    WindowsEmulator(const WindowsEmulator &) = delete;
    WindowsEmulator &operator=(const WindowsEmulator &) = delete;

    // \\.\COM<n>, the device path of the emulator's line.
    std::string devicePath() const;
    // Sends signal (a name such as "STOP") after delayMs, without waiting.
    void signal(const std::string &name, int delayMs = 0);
    // Kills it with SIGKILL after delayMs, without waiting; the line vanishes.
    void killAfter(int delayMs);
    // The same, its COM link first pointed at nothing: the killed emulator's
    // terminal, which another program may get next, is never opened through
    // it again (a library that opens a lost line again would take it).
    void unplugAfter(int delayMs);

    // What it has written so far to standard output (its device path first,
    // then its printouts) and to standard error.
    std::string output() const;
    std::string errors() const;

  private:
    int com_;
    std::string outputFile_; // Unix paths
    std::string errorFile_;
    std::string pid_;
    bool killed_ = false;
};

// The Wine prefix's directory (Unix path), from WINEPREFIX.
std::string winePrefix();
// The Windows path of a Unix path (through Wine's drive Z:).
std::string windowsPath(const std::string &unixPath);
// What a Unix file holds, read through drive Z:; empty when it cannot be read.
std::string readUnixFile(const std::string &unixPath);
// Runs a /bin/sh command line as a Unix process, without waiting for it.
bool startUnixShell(const std::string &command);
// Runs a /bin/sh command line and returns what it wrote (standard output and
// error) once it has ended; nothing when it does not end within 10 s.
std::optional<std::string> unixShellOutput(const std::string &command);
// Whether \\.\COM<com> opens: its link in the prefix leads to a device.
bool comPortExists(int com);

} // namespace harness
