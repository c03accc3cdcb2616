// A TCP server on a loopback port of the system's choice that plays a test's
// script, for the tests that must choose the exact bytes a server sends or
// have it misbehave on purpose. Every connection it accepts (without Nagle's
// delay) is handed to serve() on the server's own thread, one at a time, and
// closed when serve() returns; serve() returns when the client has gone or
// the server is ending.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace harness {

class ScriptedServer {
  public:
    // serve(fd, stopping): the connection; stopping turns true at the end.
    using Serve = std::function<void(int fd, const std::atomic<bool> &stopping)>;

    // On 127.0.0.1, or on ::1 with AF_INET6. Throws std::runtime_error when
    // no socket can be made at all; listening() says whether it listens.
    explicit ScriptedServer(Serve serve, int family = AF_INET);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    bool listening() const { return listening_; }
    std::uint16_t port() const { return port_; }
    // "<scheme>://<host>:<port>".
    std::string url(const std::string &scheme = "socket",
                    const std::string &host = "127.0.0.1") const;
    // Connections accepted so far.
    int accepted() const { return accepted_; }
    // Waits until a connection has been accepted and every one accepted has
    // been served (serve() has returned); false when that takes past limit.
    bool waitUntilServed(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  private:
    void run();

    Serve serve_;
    int listener_ = -1;
    bool listening_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> accepted_ = 0;
    std::atomic<int> served_ = 0;
    std::thread thread_;
};

} // namespace harness
