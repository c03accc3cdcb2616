// A client of the printer emulator's TCP port (--listen), at the address its
// first line names: socket://HOST:PORT.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct SocketAddress {
    std::string host; // numeric, without brackets
    int port = 0;
};

// "socket://127.0.0.1:9100" or "socket://[::1]:9100"; nothing for anything else.
std::optional<SocketAddress> parseSocketUrl(std::string_view url);

class TcpClient {
  public:
    // Connects at once (blocking, without Nagle's delay); connected() says
    // whether it did.
    explicit TcpClient(const std::string &url);
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Writes all of bytes; false once the other side is gone (no SIGPIPE).
    bool send(std::span<const std::uint8_t> bytes);
    bool send(std::string_view text);
    // What arrives until count bytes are there, the other side closes, or
    // limit has passed.
    std::vector<std::uint8_t> receive(std::size_t count, std::chrono::milliseconds limit);
    // Everything until the other side closes (true) or limit has passed (false).
    bool receiveToEnd(std::string &bytes, std::chrono::milliseconds limit);
    void close();

  private:
    int fd_ = -1;
};

} // namespace harness
