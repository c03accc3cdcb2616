// The printer emulator at the far end of one of the library's ports, the
// same way on both platforms: on Linux the emulator on a pseudo-terminal of
// its own (EmulatorProcess) reached through a link, under Wine the Linux
// emulator on a COM port of its own (WindowsEmulator). Each one gets a device
// no other emulator of the program has had, so that a test's emulators never
// meet.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace harness {

class EmulatorOnPort {
  public:
    // Starts the emulator with args and waits until its line is there.
    explicit EmulatorOnPort(std::vector<std::string> args = {});
    ~EmulatorOnPort();
    EmulatorOnPort(const EmulatorOnPort &) = delete;
    EmulatorOnPort &operator=(const EmulatorOnPort &) = delete;

    // The device the library opens: a link to a terminal, or \\.\COM<n>.
    const std::string &devicePath() const { return devicePath_; }
    // Stops the emulator (SIGSTOP): from its return on nobody reads the line,
    // and what is written fills it. It runs again to end.
    void stopReading();
    // After delay, without waiting: the device is taken away (it leads
    // nowhere), then the emulator is killed (SIGKILL), as an adapter is
    // unplugged. Its terminal, which another program may get next, is never
    // reached through the device again.
    void unplugAfter(std::chrono::milliseconds delay);
    // A new emulator with args on the same device, once the old one is gone.
    void plugInAgain(std::vector<std::string> args = {});

  private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::string devicePath_;
    bool stopped_ = false;
};

// Points the library's port (1..256) at device (KESTRANE_COM<port>), in the
// environment the library reads; an empty device takes the pointer away.
void pointPort(int port, const std::string &device);

} // namespace harness
