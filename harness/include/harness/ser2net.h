// Debian's ser2net, a serial device server we did not write, serving a tty
// (the emulator's pseudo-terminal) on a loopback TCP port picked at run time:
// raw TCP (socket://) or RFC 2217 (rfc2217://). It opens the tty when a client
// connects and closes it when the client goes.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace harness {

class Ser2net {
  public:
    enum class Accepter { Raw, Rfc2217 };

    // Whether ser2net is installed (on the PATH or in /usr/sbin).
    static bool installed();

    // Starts ser2net for device at baud (8N1, modem lines ignored) and waits
    // until it listens. Throws std::runtime_error when it does not.
    Ser2net(const std::string &device, Accepter accepter, int baud = 9600);
    ~Ser2net();
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    std::uint16_t port() const { return port_; }
    // "socket://127.0.0.1:<port>" or "rfc2217://127.0.0.1:<port>".
    std::string url() const;

    // Ends it (SIGTERM, then SIGKILL) and waits for it: its clients lose
    // their connections and new ones are refused.
    void stop();
    // Starts it again on the same port; false when it does not listen again.
    bool restart();
    bool running() const { return pid_ > 0; }
    // What it wrote on its standard output and error so far.
    std::string log() const;

  private:
    bool start();

    Accepter accepter_;
    std::string dir_; // its configuration and log, removed with the object
    std::string config_;
    std::string logPath_;
    std::string device_;
    int baud_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace harness
