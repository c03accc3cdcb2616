#include "harness/emulator_on_port.h"

#include <cstdlib>

#ifdef _WIN32
#include "harness/windows_emulator.h"

#include <windows.h>
#else
#include "harness/emulator_process.h"

#include <csignal>
#endif

namespace harness {

#ifdef _WIN32
namespace {
// Above the COM ports the Windows-only tests link by number.
int g_nextCom = 40;
} // namespace

struct EmulatorOnPort::Process {
    explicit Process(std::vector<std::string> args) : emulator(g_nextCom++, std::move(args)) {}
    WindowsEmulator emulator;
    std::string path() const { return emulator.devicePath(); }
    void stopReading() {
        emulator.signal("STOP");
        // The signal goes out through a shell that is not waited for.
        ::Sleep(300);
    }
    // WindowsEmulator's end continues a stopped emulator itself.
    void continueReading() {}
};

void pointPort(int port, const std::string &device) {
    // The C runtime's environment, which the DLL reads too.
    ::_putenv_s(("KESTRANE_COM" + std::to_string(port)).c_str(), device.c_str());
}
#else
struct EmulatorOnPort::Process {
    explicit Process(std::vector<std::string> args) : emulator(std::move(args)) {}
    EmulatorProcess emulator;
    std::string path() const { return emulator.path(); }
    void stopReading() { emulator.signal(SIGSTOP); }
    // A stopped emulator takes the SIGTERM of its end only once it runs.
    void continueReading() { emulator.signal(SIGCONT); }
};

void pointPort(int port, const std::string &device) {
    const std::string name = "KESTRANE_COM" + std::to_string(port);
    if (device.empty()) {
        ::unsetenv(name.c_str());
    } else {
        ::setenv(name.c_str(), device.c_str(), 1);
    }
}
#endif

EmulatorOnPort::EmulatorOnPort(std::vector<std::string> args)
    : process_(std::make_unique<Process>(std::move(args))), devicePath_(process_->path()) {}

EmulatorOnPort::~EmulatorOnPort() {
    if (stopped_) {
        process_->continueReading();
    }
}

void EmulatorOnPort::stopReading() {
    process_->stopReading();
    stopped_ = true;
}

} // namespace harness
