#include "harness/emulator_on_port.h"

#include <cstdlib>

#ifdef _WIN32
#include "harness/windows_emulator.h"
#else
#include "harness/emulator_process.h"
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

EmulatorOnPort::~EmulatorOnPort() = default;

} // namespace harness
