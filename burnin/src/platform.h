// What differs between Linux and Windows for the runner, behind one seam:
// the port's child process and its pipes, the stop signals, the terminal,
// the own program's path and the atomic replacement of a file.
// platform_posix.cpp and platform_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace burnin::platform {

// The program's arguments after its name, in UTF-8. On Windows they are read
// from the wide command line: the narrow argv holds only what the ANSI code
// page can spell.
std::vector<std::string> commandLineArguments(int argc, char **argv);

// This program started again with args, its standard input and output on
// pipes to the caller, its standard error the caller's.
class ChildProcess {
  public:
    // Nothing, with error set, when it could not be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string> &args,
                                               std::string &error);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Reads what it wrote, at most size bytes, waiting for some; 0 once it
    // has closed its output (ended). Safe on a thread of its own.
    std::size_t read(char *buffer, std::size_t size);
    // Closes its standard input: the child's sign to stop.
    void askToStop();
    // Ends it at once (it did not stop when asked).
    void kill();
    // Waits for it to end; its exit status.
    int wait();

    struct Handles;

  private:
    explicit ChildProcess(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

// SIGINT and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console's close)
// only set a flag from now on.
void catchStopSignals();
// Whether a stop signal has come.
bool stopRequested();
// The name of the first stop signal that came ("SIGINT"), or empty.
std::string stopSignalName();

// In a child: waits until its standard input ends (or brings a byte).
void waitForInputEnd();
// In a child: its standard output without line-end translation.
void prepareChildOutput();

// Whether standard output is a terminal that can redraw its lines.
bool liveTerminal();
// Its width in characters; 0 when it cannot be told.
int terminalColumns();

// Creates path as a new empty file of ours, never one that is there
// already (a planted link included).
bool createNewFile(const std::filesystem::path &path, std::string &error);
// The file path moved onto target, replacing it in one step.
bool replaceFile(const std::filesystem::path &from, const std::filesystem::path &target,
                 std::string &error);

// What port n stands for when KESTRANE_COM<n> does not say otherwise.
std::string defaultDevice(int port);

} // namespace burnin::platform
