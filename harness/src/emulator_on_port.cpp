/*
 * Runs an emulator behind a serial device and lets a test stop its reading, unplug it, or plug in
 * a new one at the same device. The nested Process has one form per platform: a numbered COM port
 * on Windows, a link at a temporary path elsewhere. stopped_ records that the emulator has to be
 * continued before it is destroyed.
 */
#include "harness/emulator_on_port.h"

#include <cstdlib>

#ifdef _WIN32
#include "harness/windows_emulator.h"

#include <windows.h>
#else
#include "harness/emulator_process.h"
#include "harness/temp_path.h"

#include <csignal>
#include <thread>
#include <unistd.h>
#endif

namespace harness {

#ifdef _WIN32
namespace {
// Above the COM ports the Windows-only tests link by number.
int g_nextCom = 40;
} // namespace

struct EmulatorOnPort::Process {
    Process(std::vector<std::string> args, int comNumber)
        : emulator(comNumber, std::move(args)), com(comNumber) {}
    WindowsEmulator emulator;
    int com;
    void stopReading() {
        emulator.signal("STOP");
        // The signal goes out through a shell that is not waited for.
        ::Sleep(300);
    }
    // WindowsEmulator's end continues a stopped emulator itself.
    void continueReading() {}
    void unplugAfter(std::chrono::milliseconds delay) {
        emulator.unplugAfter(static_cast<int>(delay.count()));
    }
};

EmulatorOnPort::EmulatorOnPort(std::vector<std::string> args)
    : process_(std::make_unique<Process>(std::move(args), g_nextCom++)),
      devicePath_(process_->emulator.devicePath()) {}

void EmulatorOnPort::plugInAgain(std::vector<std::string> args) {
    // The number is read before reset() destroys its holder. The old emulator has to be gone
    // before a new one takes the same port.
    const int com = process_->com;
    process_.reset();
    process_ = std::make_unique<Process>(std::move(args), com);
    stopped_ = false;
}

void pointPort(int port, const std::string &device) {
    // The C runtime's environment, which the DLL reads too.
    ::_putenv_s(("KESTRANE_COM" + std::to_string(port)).c_str(), device.c_str());
}
#else
struct EmulatorOnPort::Process {
    Process(std::vector<std::string> args, const std::string &linkPath)
        : emulator(withLink(std::move(args), linkPath)), link(linkPath) {}
    ~Process() {
        // The thread uses link and emulator through this, so it has to finish before they are
        // destroyed. An unplug still pending holds up the destructor for the rest of its delay.
        if (killer.joinable()) {
            killer.join();
        }
    }
    static std::vector<std::string> withLink(std::vector<std::string> args,
                                             const std::string &linkPath) {
        args.insert(args.end(), {"--link", linkPath});
        return args;
    }
    EmulatorProcess emulator;
    std::string link;
    std::thread killer;
    void stopReading() { emulator.signal(SIGSTOP); }
    // A stopped emulator takes the SIGTERM of its end only once it runs.
    void continueReading() { emulator.signal(SIGCONT); }
    void unplugAfter(std::chrono::milliseconds delay) {
        // At most one call per Process: assigning to a thread that is still joinable ends the
        // program.
        killer = std::thread([this, delay] {
            // The link goes before the emulator, so nobody can open the device by that path while
            // it is being killed.
            std::this_thread::sleep_for(delay);
            ::unlink(link.c_str());
            emulator.killNow();
        });
    }
};

EmulatorOnPort::EmulatorOnPort(std::vector<std::string> args)
    : process_(std::make_unique<Process>(std::move(args), uniqueTempPath("emulator-line"))),
      devicePath_(process_->link) {}

void EmulatorOnPort::plugInAgain(std::vector<std::string> args) {
    // Joins a pending unplug and ends the old emulator first; devicePath_ stays, so the new one
    // appears under the same path.
    process_.reset();
    process_ = std::make_unique<Process>(std::move(args), devicePath_);
    stopped_ = false;
}

void pointPort(int port, const std::string &device) {
    const std::string name = "KESTRANE_COM" + std::to_string(port);
    if (device.empty()) {
        ::unsetenv(name.c_str());
    } else {
        ::setenv(name.c_str(), device.c_str(), 1);
    }
}
#endif

EmulatorOnPort::~EmulatorOnPort() {
    // process_ is destroyed after this body, so the emulator is running again when its own
    // destructor ends it.
    if (stopped_) {
        process_->continueReading();
    }
}

void EmulatorOnPort::stopReading() {
    process_->stopReading();
    stopped_ = true;
}

void EmulatorOnPort::unplugAfter(std::chrono::milliseconds delay) {
    process_->unplugAfter(delay);
}

} // namespace harness
