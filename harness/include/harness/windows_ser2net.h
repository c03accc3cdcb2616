// Debian's ser2net seen from a Windows program under Wine: started as a Unix
// process (through /bin/sh, as WindowsEmulator is) in front of the Linux
// emulator's pseudo-terminal, serving it on a loopback TCP port that Winsock
// picks, raw (socket://) or RFC 2217 (rfc2217://).
#pragma once

#include <cstdint>
#include <string>

namespace harness {

class WindowsSer2net {
  public:
    enum class Accepter { Raw, Rfc2217 };

    // Serves the tty at devicePath (a Unix path: WindowsEmulator's link),
    // starting it at baud, and waits until ser2net listens. Throws
    // std::runtime_error when it does not.
    explicit WindowsSer2net(const std::string &devicePath, Accepter accepter = Accepter::Raw,
                            int baud = 9600);
    ~WindowsSer2net();
    WindowsSer2net(const WindowsSer2net &) = delete;
    WindowsSer2net &operator=(const WindowsSer2net &) = delete;

    std::uint16_t port() const { return port_; }
    // "socket://127.0.0.1:<port>" or "rfc2217://127.0.0.1:<port>".
    std::string url() const;
    // Ends it (SIGTERM) and waits until it no longer listens.
    bool stop();

  private:
    Accepter accepter_;
    std::string base_; // Unix path stem of its files in the Wine prefix
    std::string pid_;
    std::uint16_t port_ = 0;
    bool stopped_ = false;
};

// Whether a socket listens on 127.0.0.1:port (the kernel's table, read
// through Wine's drive Z:).
bool listensOnLoopback(std::uint16_t port);

} // namespace harness
