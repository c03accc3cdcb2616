/*
 * Runs Unix commands from a Windows program under Wine, and through them starts, signals and ends
 * a printer emulator linked to a COM port. A started shell is not waited for, so results come back
 * through files in the Wine prefix and through polling. The constructor returns once the emulator
 * has printed a line, its pid is known and the port opens. Every later signal goes by kill to that
 * pid. The flag killed_ is shared by the ways to end the emulator: once it is set, stop() does
 * nothing and returns false.
 */
#include "harness/windows_emulator.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness {
namespace {

// Single quotes for /bin/sh; the test's paths and arguments hold none.
std::string shellQuoted(const std::string &text) {
    return "'" + text + "'";
}

std::string linkPath(int com) {
    return winePrefix() + "/dosdevices/com" + std::to_string(com);
}

} // namespace

std::string winePrefix() {
    const char *prefix = std::getenv("WINEPREFIX");
    // Must be absolute: the paths built from it serve the Unix shell as they are and windowsPath()
    // after a Z: prefix.
    if (prefix == nullptr || *prefix != '/') {
        throw std::runtime_error("WINEPREFIX must name the Wine prefix's directory");
    }
    return prefix;
}

// A file that cannot be opened reads as empty, which the polling loops take as not there yet.
std::string readUnixFile(const std::string &unixPath) {
    std::ifstream in(windowsPath(unixPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// /tmp/a becomes Z:\tmp\a, Z: being Wine's usual drive for the Unix root.
std::string windowsPath(const std::string &unixPath) {
    std::string path = "Z:" + unixPath;
    for (char &c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// True says only that the shell was started, not that the command succeeded. The command is put
// between double quotes, so it must hold none itself.
bool startUnixShell(const std::string &command) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "/bin/sh -c \"" + command + "\"";
    const std::string shell = windowsPath("/bin/sh");
    if (!::CreateProcessA(shell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return false;
    }
    // For a Unix program Wine gives no handles back; close them if it does.
    if (process.hProcess) {
        ::CloseHandle(process.hProcess);
    }
    if (process.hThread) {
        ::CloseHandle(process.hThread);
    }
    return true;
}

// Gives standard output and errors together, whatever the command's exit status; nullopt when the
// shell did not start or no result came within about 10 seconds.
std::optional<std::string> unixShellOutput(const std::string &command) {
    // Its own file in the prefix, which the shell renames into place once the
    // command has ended: the file is never read half-written.
    static int calls = 0;
    const std::string output = winePrefix() + "/shell-" + std::to_string(::GetCurrentProcessId()) +
                               "-" + std::to_string(++calls) + ".out";
    // A file left by an earlier process with the same id would otherwise be taken for this call's
    // result.
    const std::string windowsOutput = windowsPath(output);
    ::DeleteFileA(windowsOutput.c_str());
    // The parentheses put the output of a whole command list into the file, and the semicolon
    // before mv delivers it also when the command fails.
    if (!startUnixShell("(" + command + ") > " + shellQuoted(output + ".part") + " 2>&1; mv " +
                        shellQuoted(output + ".part") + " " + shellQuoted(output))) {
        return std::nullopt;
    }
    for (int waited = 0; waited < 10000; waited += 10) {
        if (::GetFileAttributesA(windowsOutput.c_str()) != INVALID_FILE_ATTRIBUTES) {
            std::string text = readUnixFile(output);
            ::DeleteFileA(windowsOutput.c_str());
            return text;
        }
        ::Sleep(10);
    }
    return std::nullopt;
}

bool comPortExists(int com) {
    const std::string path = "\\\\.\\COM" + std::to_string(com);
    const HANDLE port = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(port);
    return true;
}

WindowsEmulator::WindowsEmulator(int com, std::vector<std::string> args) : com_(com) {
    const char *program = std::getenv("PRINTER_EMULATOR");
    if (program == nullptr || *program != '/') {
        throw std::runtime_error("PRINTER_EMULATOR must name the Linux printer-emulator");
    }
    const std::string base = winePrefix() + "/emulator-com" + std::to_string(com);
    outputFile_ = base + ".out";
    errorFile_ = base + ".err";
    // The names depend only on the port number, so files of an earlier run are deleted: an old
    // output line or pid would pass for a successful start.
    const std::string pidFile = base + ".pid";
    ::DeleteFileA(windowsPath(outputFile_).c_str());
    ::DeleteFileA(windowsPath(errorFile_).c_str());
    ::DeleteFileA(windowsPath(pidFile).c_str());

    // exec replaces the shell by the emulator under the same process id, so the id written by echo
    // $$ is the emulator's.
    std::string command = "echo $$ > " + shellQuoted(pidFile) + "; exec " + shellQuoted(program) +
                          " --link " + shellQuoted(linkPath(com));
    for (const std::string &a : args) {
        command += " " + shellQuoted(a);
    }
    command += " > " + shellQuoted(outputFile_) + " 2> " + shellQuoted(errorFile_);
    if (!startUnixShell(command)) {
        throw std::runtime_error("cannot start /bin/sh for the emulator");
    }

    // The emulator prints its device path once the link is made.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (output().find('\n') != std::string::npos) {
            pid_ = readUnixFile(pidFile);
            // The pid goes into the middle of later commands, where a line end before the
            // semicolon would break the shell's syntax.
            while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == '\r')) {
                pid_.pop_back();
            }
            if (!pid_.empty() && comPortExists(com)) {
                return;
            }
        }
        ::Sleep(10);
    }
    throw std::runtime_error("printer-emulator did not start: " + output() + errors());
}

WindowsEmulator::~WindowsEmulator() {
    stop();
}

bool WindowsEmulator::stop() {
    if (killed_) {
        return false;
    }
    // Set before the signal, so the destructor does not signal again after an explicit stop().
    killed_ = true;
    // A stopped emulator takes SIGTERM once it runs again.
    startUnixShell("kill -TERM " + pid_ + "; kill -CONT " + pid_);
    // At a clean end the emulator prints its tally, then removes its link.
    for (int waited = 0; waited < 5000; waited += 10) {
        // The vanished port is the sign of a clean end, since no process handle is there to wait
        // on.
        if (!comPortExists(com_)) {
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

std::string WindowsEmulator::output() const {
    return readUnixFile(outputFile_);
}

std::string WindowsEmulator::errors() const {
    return readUnixFile(errorFile_);
}

std::string WindowsEmulator::devicePath() const {
    return "\\\\.\\COM" + std::to_string(com_);
}

// The delay runs in the shell and the call returns at once: 250 ms becomes "sleep 0.250000; "
// before the kill.
void WindowsEmulator::signal(const std::string &name, int delayMs) {
    std::string command;
    if (delayMs > 0) {
        command = "sleep " + std::to_string(delayMs / 1000.0) + "; ";
    }
    command += "kill -" + name + " " + pid_;
    startUnixShell(command);
}

void WindowsEmulator::killAfter(int delayMs) {
    // Set now, though the kill may come later: stop() then neither signals nor waits.
    killed_ = true;
    signal("KILL", delayMs);
}

void WindowsEmulator::unplugAfter(int delayMs) {
    killed_ = true;
    std::string command;
    if (delayMs > 0) {
        command = "sleep " + std::to_string(delayMs / 1000.0) + "; ";
    }
    // The link is pointed at a name ending in -gone before the kill, so the port's name has
    // already lost its device when the process dies. With -n, ln replaces the link itself instead
    // of following it.
    command += "ln -sfn " + shellQuoted(linkPath(com_) + "-gone") + " " +
               shellQuoted(linkPath(com_)) + "; kill -KILL " + pid_;
    startUnixShell(command);
}

} // namespace harness
