// A client of the printer emulator's control channel (--control PATH).
#pragma once

#include "harness/clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace harness {

class ControlClient {
  public:
    explicit ControlClient(const std::string &socketPath);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends one command and returns its reply ("" when none came); event
    // lines that arrive meanwhile are kept for waitForEvent.
    std::string command(const std::string &line,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Sends bytes as they are, line end or not.
    void sendRaw(const std::string &bytes);
    // The next line that is not an event; nothing when none came in time.
    std::optional<std::string> nextReply(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits for an event line that contains text, after the events taken so
    // far; returns it (all events up to it are taken).
    std::optional<std::string>
    waitForEvent(const std::string &text,
                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The event lines received and not yet taken.
    std::vector<std::string> takeEvents();

  private:
    bool readLine(std::string &line, Clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
    std::vector<std::string> events_;
};

} // namespace harness
