// The printer-link library on rfc2217:// lines to scripted servers over real
// loopback sockets, where the test must choose the exact bytes: servers that
// negotiate without end, send a 64 KiB option reply, put IAC at every byte,
// refuse the COM port option, half-close or close after every request. The
// library must keep its deadlines and its memory bounds and say clearly what
// the server did.
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/scripted_server.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "wire/frame.h"
#include "wire/request_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::library::lastError;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                       kSe = 240, kNop = 241;
constexpr std::uint8_t kComPort = 44;
constexpr int kPort = 4; // the port the tests point at their lines

// One connection's worth of a server: the socket and what the client sent.
class Connection {
  public:
    Connection(int fd, const std::atomic<bool> &stopping) : fd_(fd), stopping_(stopping) {}

    // Reads what the client sends for up to limit; false when it has gone.
    bool receive(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) {
            return !stopping_;
        }
        std::uint8_t chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        received.insert(received.end(), chunk, chunk + n);
        total += static_cast<std::size_t>(n);
        return true;
    }
    // Waits until the client's bytes contain pattern; false when it never did.
    bool awaitBytes(const Bytes &pattern, std::chrono::milliseconds limit = 3s) {
        const auto end = Clock::now() + limit;
        while (std::search(received.begin(), received.end(), pattern.begin(), pattern.end()) ==
               received.end()) {
            if (Clock::now() >= end || stopping_ || !receive(20ms)) {
                return false;
            }
        }
        return true;
    }
    // Sends bytes, taking what the client sends meanwhile; false once the
    // client is gone.
    bool send(const Bytes &bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            if (stopping_) {
                return false;
            }
            pollfd p{fd_, POLLOUT | POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            if ((p.revents & POLLIN) && !receive(0ms)) {
                return false;
            }
            if (!(p.revents & POLLOUT)) {
                continue;
            }
            const ssize_t n =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        return true;
    }
    // Answers the open the way a willing server does, acknowledging speed
    // (by default the one asked for) and 8N1; false when the client left.
    bool agreeToOpen(std::optional<std::uint32_t> speed = std::nullopt) {
        if (!awaitBytes({kIac, kWill, kComPort}) ||
            !send({kIac, kDo, kComPort, kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3})) {
            return false;
        }
        const Bytes stopBits{kIac, kSb, kComPort, 4, 1, kIac, kSe};
        if (!awaitBytes(stopBits)) {
            return false;
        }
        const Bytes speedStart{kIac, kSb, kComPort, 1};
        const auto at =
            std::search(received.begin(), received.end(), speedStart.begin(), speedStart.end()) + 4;
        Bytes asked(at, at + 4);
        if (speed) {
            asked = {static_cast<std::uint8_t>(*speed >> 24),
                     static_cast<std::uint8_t>(*speed >> 16),
                     static_cast<std::uint8_t>(*speed >> 8), static_cast<std::uint8_t>(*speed)};
        }
        Bytes acks{kIac, kSb, kComPort, 101};
        acks.insert(acks.end(), asked.begin(), asked.end());
        acks.insert(acks.end(),
                    {kIac, kSe, kIac, kSb, kComPort, 102, 8,        kIac, kSe, kIac, kSb, kComPort,
                     103,  1,   kIac, kSe, kIac,     kSb, kComPort, 104,  1,   kIac, kSe});
        received.clear();
        return send(acks);
    }
    // The next request frame the client sends, with the Telnet escapes of
    // its bytes undone; its tag, or nothing when none came.
    std::optional<std::uint8_t> awaitRequest(std::chrono::milliseconds limit = 3s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end && !stopping_) {
            wire::RequestDecoder decoder;
            for (std::size_t i = 0; i < received.size(); ++i) {
                if (received[i] == kIac && i + 1 < received.size() && received[i + 1] == kIac) {
                    ++i;
                }
                if (decoder.push(received[i]) == wire::RequestDecoder::Status::Complete) {
                    received.erase(received.begin(),
                                   received.begin() + static_cast<std::ptrdiff_t>(i + 1));
                    return decoder.tag();
                }
            }
            if (!receive(20ms)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    int fd() const { return fd_; }
    bool stopping() const { return stopping_; }

    Bytes received;        // not yet looked at
    std::size_t total = 0; // everything the client sent

  private:
    int fd_;
    const std::atomic<bool> &stopping_;
};

// The scripted server of the harness, each connection it accepts played by
// script() as a Connection.
class Rfc2217Server {
  public:
    using Script = std::function<void(Connection &)>;

    explicit Rfc2217Server(Script script)
        : script_(std::move(script)), server_([this](int fd, const std::atomic<bool> &stopping) {
              Connection connection(fd, stopping);
              script_(connection);
              lastReceived_ = connection.total;
          }) {
        EXPECT_TRUE(server_.listening());
    }

    std::string url() const { return server_.url("rfc2217"); }
    int accepted() const { return server_.accepted(); }
    // Bytes the client sent on the connection served last, once its script
    // has ended (the client has gone); nothing when it does not end in time.
    std::optional<std::size_t> lastReceived() const {
        if (!server_.waitUntilServed()) {
            return std::nullopt;
        }
        return lastReceived_;
    }

  private:
    Script script_;
    std::atomic<std::size_t> lastReceived_{0};
    harness::ScriptedServer server_; // last: its thread ends before the rest goes
};

int openUrl(const std::string &url, int baud = 19200, int timeout = 1) {
    ::setenv("KESTRANE_COM4", url.c_str(), 1);
    return iInitializePort(kPort, baud, timeout, timeout);
}

// A status reply to tag whose status byte is status.
Bytes statusReply(std::uint8_t tag, std::uint8_t status) {
    return harness::replyFrame(wire::kAck, tag, 0, {status});
}

// Doubles every 0xFF, as a server sends data.
Bytes escaped(const Bytes &data) {
    Bytes out;
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) {
            out.push_back(kIac);
        }
    }
    return out;
}

// Negotiation that never ends: offers of every option but the COM port's,
// notifications, no-ops.
Bytes negotiationRound() {
    Bytes round;
    for (int option = 0; option < 256; ++option) {
        const auto o = static_cast<std::uint8_t>(option);
        if (o == kComPort) {
            continue;
        }
        round.insert(round.end(),
                     {kIac, kWill, o,   kIac,     kDo, o,    kIac, kWont, o,    kIac, kDont,
                      o,    kIac,  kSb, kComPort, 107, 0x30, kIac, kSe,   kIac, kNop});
    }
    return round;
}

class Rfc2217Misuse : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM4");
    }
};

TEST_F(Rfc2217Misuse, OpenFailuresSayWhatTheServerDid) {
    struct Case {
        const char *name;
        Rfc2217Server::Script script;
        std::string text; // Windows-1250
    };
    const Case cases[] = {
        {"refuses the option",
         [](Connection &c) {
             c.awaitBytes({kIac, kWill, kComPort});
             c.send({kIac, kDont, kComPort, kIac, kWont, 0, kIac, kDont, 0});
         },
         ": serwer RFC 2217 odm\xF3wi\xB3 sterowania portem (opcja COM-PORT-OPTION); serwer bez "
         "Telnetu: nazwa socket://"},
        {"says nothing",
         [](Connection &c) {
             c.awaitBytes({0x00, 0x01, 0x02});
         },
         ": serwer RFC 2217 nie odpowiedzia\xB3 na opcj\xEA COM-PORT-OPTION w czasie otwarcia; "
         "serwer bez Telnetu: nazwa socket://"},
        {"negotiates without end",
         [](Connection &c) {
             const Bytes round = negotiationRound();
             while (c.send(round)) {
             }
         },
         "nie odpowiedzia\xB3 na opcj\xEA COM-PORT-OPTION"},
        {"sets another speed", [](Connection &c) { c.agreeToOpen(9600); },
         ": serwer RFC 2217 ustawi\xB3 pr\xEA"
         "dko\x9C\xE6 9600 bod\xF3w zamiast pr\xEA"
         "dko\x9C"
         "ci 19200 bod\xF3w"},
        {"sends a 64 KiB option reply instead of the speed's",
         [](Connection &c) {
             c.awaitBytes({kIac, kWill, kComPort});
             c.send({kIac, kDo, kComPort});
             c.awaitBytes({kIac, kSb, kComPort, 4, 1, kIac, kSe});
             Bytes reply{kIac, kSb, kComPort, 101};
             reply.insert(reply.end(), 64 * 1024, 0x00);
             reply.insert(reply.end(), {kIac, kSe, kIac, kSb, kComPort, 102, 8, kIac, kSe});
             c.send(reply);
             while (c.receive(20ms)) {
             }
         },
         ": serwer RFC 2217 nie potwierdzi\xB3 w czasie otwarcia pr\xEA"
         "dko\x9C"
         "ci 19200 bod\xF3w"},
        {"half-closes at once", [](Connection &c) { ::shutdown(c.fd(), SHUT_WR); },
         ": serwer RFC 2217 zamkn\xB9\xB3 po\xB3\xB9"
         "czenie podczas ustawiania portu"},
        {"closes mid-option",
         [](Connection &c) {
             c.send({kIac, kSb, kComPort, 101, 0});
         },
         "zamkn\xB9\xB3 po\xB3\xB9"
         "czenie podczas ustawiania portu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rfc2217Server server(c.script);
        const auto started = Clock::now();
        EXPECT_EQ(openUrl(server.url()), KESTRANE_OPEN_FAILED);
        const auto took = Clock::now() - started;
        // Within the open's time-out of 1 s, and not much past it.
        EXPECT_LT(took, 1500ms);
        const auto error = lastError();
        EXPECT_EQ(error.number, KESTRANE_OPEN_FAILED);
        EXPECT_NE(error.text.find(c.text), std::string::npos) << error.text;
        EXPECT_EQ(error.text.rfind("Port COM4 (" + server.url() + ")", 0), 0U) << error.text;
        EXPECT_EQ(harness::library::statusRequest(), KESTRANE_PORT_NOT_OPEN);
    }
}

// After an open that succeeded: what the server sends around the answer.
TEST_F(Rfc2217Misuse, RequestsKeepTheirDeadlinesWhateverTheServerSends) {
    struct Case {
        const char *name;
        std::function<void(Connection &, std::uint8_t tag)> answer;
        int result;
        int status = -1; // the status byte on success
    };
    const Case cases[] = {
        {"IAC before every byte of an answer holding 0xFF",
         [](Connection &c, std::uint8_t tag) {
             Bytes noisy;
             for (const std::uint8_t byte : statusReply(tag, 0xFF)) {
                 const Bytes unit = escaped({byte});
                 noisy.insert(noisy.end(), {kIac, kNop});
                 noisy.insert(noisy.end(), unit.begin(), unit.end());
             }
             c.send(noisy);
         },
         KESTRANE_OK, 0xFF},
        {"an answer cut into single bytes among notifications",
         [](Connection &c, std::uint8_t tag) {
             for (const std::uint8_t byte : escaped(statusReply(tag, 0x2A))) {
                 c.send({kIac, kSb, kComPort, 106, 0x60, kIac, kSe, byte});
             }
         },
         KESTRANE_OK, 0x2A},
        {"endless negotiation instead of the answer",
         [](Connection &c, std::uint8_t) {
             const Bytes round = negotiationRound();
             while (c.send(round)) {
             }
         },
         KESTRANE_RECEIVE_TIMEOUT},
        {"IAC at every byte without end",
         [](Connection &c, std::uint8_t) {
             const Bytes nops = [] {
                 Bytes b;
                 for (int i = 0; i < 4096; ++i) {
                     b.insert(b.end(), {kIac, kNop});
                 }
                 return b;
             }();
             while (c.send(nops)) {
             }
         },
         KESTRANE_RECEIVE_TIMEOUT},
        {"a 64 KiB notification ahead of the answer",
         [](Connection &c, std::uint8_t tag) {
             Bytes reply{kIac, kSb, kComPort, 107};
             reply.insert(reply.end(), 64 * 1024, 0x41);
             reply.insert(reply.end(), {kIac, kSe});
             const Bytes answer = escaped(statusReply(tag, 0x11));
             reply.insert(reply.end(), answer.begin(), answer.end());
             c.send(reply);
         },
         KESTRANE_OK, 0x11},
        {"half-closes instead of answering",
         [](Connection &c, std::uint8_t) {
             ::shutdown(c.fd(), SHUT_WR);
             while (c.receive(20ms)) {
             }
         },
         KESTRANE_IO_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rfc2217Server server([&c](Connection &connection) {
            if (!connection.agreeToOpen()) {
                return;
            }
            if (const auto tag = connection.awaitRequest()) {
                c.answer(connection, *tag);
            }
        });
        ASSERT_EQ(openUrl(server.url()), 0) << lastError().text;
        harness::library::Blocks blocks;
        const auto started = Clock::now();
        EXPECT_EQ(harness::library::send(printer::kStatusRequest, blocks), c.result)
            << lastError().text;
        EXPECT_LT(Clock::now() - started, 1500ms);
        if (c.result == KESTRANE_OK) {
            EXPECT_EQ(blocks.answer[0], c.status);
        }
        UnInitializePort();
        // The library answered each offer once at most, however many came.
        const auto received = server.lastReceived();
        ASSERT_TRUE(received);
        EXPECT_LT(*received, 4U * 256 * 3 + 256);
    }
}

TEST_F(Rfc2217Misuse, ServerThatClosesAfterEveryRequest) {
    Rfc2217Server server([](Connection &c) {
        if (c.agreeToOpen()) {
            c.awaitRequest();
        }
    });
    ASSERT_EQ(openUrl(server.url()), 0) << lastError().text;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto started = Clock::now();
        EXPECT_EQ(harness::library::statusRequest(), KESTRANE_IO_ERROR);
        EXPECT_LT(Clock::now() - started, 1500ms);
        const auto error = lastError();
        EXPECT_EQ(error.number, KESTRANE_IO_ERROR);
        // The text names the port and its server's address.
        EXPECT_NE(error.text.find("COM4 (" + server.url() + ")"), std::string::npos) << error.text;
    }
    // The port can be opened again afterwards, on a new connection.
    ASSERT_EQ(openUrl(server.url()), 0) << lastError().text;
    EXPECT_EQ(harness::library::statusRequest(), KESTRANE_IO_ERROR);
}

} // namespace
