// printer-emulator.exe under Wine, started by a Unix shell, with its paper
// and its messages in files of a folder of its own: for the Windows tests of
// the emulator and of the panel. The shell notes its process id and, at its
// end, its exit status: Ctrl-Break and Ctrl-C cannot be sent from a Windows
// program under Wine (GenerateConsoleCtrlEvent fails without a console), but
// SIGINT to the Wine process reaches the program as Ctrl-C, as from its
// console window.
#pragma once

#include "control_channel/tally.h"
#include "harness/windows_emulator.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace harness {

// printer-emulator.exe under Wine, as described above.
class WindowsPrinterEmulator {
  public:
    // program: printer-emulator.exe's Unix path; folder: a Unix path, made
    // anew (what an earlier run left there would be read as this one's).
    WindowsPrinterEmulator(const std::string &program, const std::string &folder,
                           const std::string &arguments)
        : folder_(folder) {
        std::filesystem::remove_all(windowsPath(folder));
        std::filesystem::create_directories(windowsPath(folder));
        started_ = startUnixShell("cd '" + folder + "' && wine '" + program + "' " + arguments +
                                  " >paper.txt 2>messages.txt </dev/null & echo $! >'" + folder +
                                  "/pid'; wait $!; echo $? >'" + folder + "/status'");
    }
    ~WindowsPrinterEmulator() {
        if (started_ && !ended(std::chrono::milliseconds(0))) {
            startUnixShell("kill -KILL $(cat '" + folder_ + "/pid')");
            ended(std::chrono::seconds(5));
        }
    }

    // The first line of its paper: the line it serves, socket://HOST:PORT.
    // Nothing once it has ended without one, or after 20 seconds.
    std::optional<std::string> lineName() {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            const std::string paper = readUnixFile(folder_ + "/paper.txt");
            if (const auto end = paper.find('\n'); end != std::string::npos) {
                return paper.substr(0, end > 0 && paper[end - 1] == '\r' ? end - 1 : end);
            }
            if (ended(std::chrono::milliseconds(0))) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Ctrl-C, as its console window would send it.
    bool interrupt() {
        return !readUnixFile(folder_ + "/pid").empty() &&
               startUnixShell("kill -INT $(cat '" + folder_ + "/pid')");
    }

    bool ended(std::chrono::milliseconds within) {
        for (auto until = std::chrono::steady_clock::now() + within;;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            if (readUnixFile(folder_ + "/status").find('\n') != std::string::npos) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
        }
    }
    int exitStatus() const { return std::atoi(readUnixFile(folder_ + "/status").c_str()); }

    bool started() const { return started_; }
    std::string paper() const { return readUnixFile(folder_ + "/paper.txt"); }
    std::string messages() const { return readUnixFile(folder_ + "/messages.txt"); }
    std::optional<control::Tally> tally() const {
        std::istringstream lines(messages());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (auto tally = control::parseTally(line)) {
                return tally;
            }
        }
        return std::nullopt;
    }

  private:
    std::string folder_;
    bool started_ = false;
};

} // namespace harness
