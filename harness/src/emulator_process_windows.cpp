// harness::EmulatorProcess under Wine, for the window's tests on the
// real library: the Linux printer emulator on COM2 (WindowsEmulator). Its
// standard output and error are files, read again at each look: the first
// line of the output is its device path, the rest its printouts; tally lines
// on standard error are its tallies. The tests that read its other reports,
// signal it or type on its terminal run on Linux only, so those members are
// not here.
#include "harness/emulator_process.h"
#include "harness/windows_emulator.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace harness {
namespace {

// The port the window opens at its start (its "Com2").
constexpr int kComPort = 2;

std::string afterFirstLine(const std::string &output) {
    const auto end = output.find('\n');
    return end == std::string::npos ? std::string() : output.substr(end + 1);
}

// Whole lines only: a line still being written is left for the next look.
template <typename Take> void forEachLine(const std::string &text, Take take) {
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        take(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

EmulatorProcess::EmulatorProcess(std::vector<std::string> args, Input input) {
    if (input != Input::None || std::getenv("PARAG_TEST_LINE_RELAY") != nullptr) {
        throw std::runtime_error("under Wine the emulator has no terminal input and no relay");
    }
    windows_ = std::make_unique<WindowsEmulator>(kComPort, std::move(args));
    path_ = windows_->devicePath();
}

EmulatorProcess::~EmulatorProcess() {
    stop();
}

void EmulatorProcess::readFiles() {
    if (!windows_) {
        return; // stopped: what was read last stays
    }
    std::string printout = afterFirstLine(windows_->output());
    std::vector<std::string> tallies;
    forEachLine(windows_->errors(), [&](std::string_view line) {
        if (line.starts_with(control::kTallyPrefix)) {
            tallies.emplace_back(line);
        }
    });
    std::lock_guard lock(mutex_);
    printout_ = std::move(printout);
    tallyLines_ = std::move(tallies);
}

std::size_t EmulatorProcess::tallyLineCount() {
    readFiles();
    std::lock_guard lock(mutex_);
    return tallyLines_.size();
}

std::optional<control::Tally> EmulatorProcess::stop() {
    if (windows_) {
        windows_->stop();
        readFiles();
        windows_.reset();
    }
    std::lock_guard lock(mutex_);
    if (tallyLines_.empty()) {
        return std::nullopt;
    }
    return control::parseTally(tallyLines_.back());
}

std::optional<control::Tally> EmulatorProcess::tally(std::chrono::milliseconds limit) {
    const std::size_t before = tallyLineCount();
    if (windows_) {
        windows_->signal("USR2");
    }
    const auto deadline = Clock::now() + limit;
    // The emulator writes out every printout before its tally.
    while (tallyLineCount() == before) {
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex_);
    return control::parseTally(tallyLines_.back());
}

std::string EmulatorProcess::printout() {
    readFiles();
    std::lock_guard lock(mutex_);
    return printout_;
}

bool EmulatorProcess::waitForPrintout(const std::string &text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (printout().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace harness
