// The printer's end of the line on a TCP port (--listen). One client at a
// time is the line's far end; one that connects meanwhile is told in one line
// that the printer is busy, and let go without touching the client's
// exchange. When the client leaves, the next may connect; what the loop had
// queued for it or half received from it is dropped there. POSIX sockets
// (listening_line_posix.cpp) or Winsock (listening_line_windows.cpp).
#pragma once

#include "line_loop.h"
#include "options.h"
#include "socket_address.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace emulator {

class ListeningLine final : public LineEnd {
  public:
    // Nothing, with the reason on stderr, when the port cannot be listened on.
    static std::unique_ptr<ListeningLine> open(const ListenAddress &address);
    // Closes the client, those being refused and the port.
    ~ListeningLine() override;
    ListeningLine(const ListeningLine &) = delete;
    ListeningLine &operator=(const ListeningLine &) = delete;

    // The client's connection; kNoLineHandle while none is connected.
    LineHandle fd() const override { return clientFd_; }
    ssize_t write(std::span<const std::uint8_t> bytes) override;
    // The client has left: its connection is closed.
    HangUp hangUp() override;
    // socket://HOST:PORT, with the port the system picked for port 0.
    std::string name() const override;

    // The port, and the connections being refused.
    void addPollFds(std::vector<pollfd> &fds) override;
    void serve(std::span<const pollfd> fds) override;

    // What a client that comes while another is connected reads before its
    // connection ends. Neither ACK nor NAK is in it, so a reader of the wire
    // protocol takes it for noise.
    static constexpr std::string_view kBusyLine =
        "printer-emulator: busy: another client is connected\r\n";
    // Refused connections held until their clients close them (so that the
    // line reaches them whole); one more closes the oldest.
    static constexpr std::size_t kMaxRefused = 16;

  private:
    ListeningLine() = default;
    bool listenOn(const ListenAddress &address);
    void acceptWaiting();
    void take(LineHandle fd, const std::string &peer);
    void refuse(LineHandle fd, const std::string &peer);
    // What refused clients still send is read and thrown away until they close.
    void drainRefused(std::span<const pollfd> fds);

    LineHandle listenFd_ = kNoLineHandle;
    sockaddr_storage bound_{};
    LineHandle clientFd_ = kNoLineHandle;
    std::string clientName_;
    std::deque<LineHandle> refused_;
};

} // namespace emulator
