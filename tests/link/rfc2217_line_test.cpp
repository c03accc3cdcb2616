// The RFC 2217 line over a byte stream the test plays in-process, where the
// test chooses every byte and where the server's bytes arrive cut: the open's
// negotiation, the data bytes through the Telnet escapes, the replies the
// line gives and the failures of the open. Over real sockets and against a
// real server: rfc2217_socket_test.cpp.
#include "rfc2217_line.h"
#include "telnet_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace kestrane::telnet;
using kestrane::Clock;
using kestrane::IoResult;
using kestrane::IoStatus;
using kestrane::OpenFailure;
using Bytes = std::vector<std::uint8_t>;

// The server's side of the stream: what it sends, handed out cut at the
// given positions, and what the line wrote. When the bytes run out the
// server is silent (a read times out at once) or has closed the connection.
class ServerStream final : public kestrane::SerialPort {
  public:
    struct State {
        Bytes incoming;
        std::size_t at = 0;
        std::set<std::size_t> cuts;
        bool closesAtEnd = false;
        Bytes written;
    };
    explicit ServerStream(State &state) : state_(state) {}

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point) override {
        state_.written.insert(state_.written.end(), bytes.begin(), bytes.end());
        return {IoStatus::Ok, bytes.size(), 0};
    }
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point) override {
        if (state_.at >= state_.incoming.size()) {
            return state_.closesAtEnd ? IoResult{IoStatus::Failed, 0, EIO}
                                      : IoResult{IoStatus::TimedOut, 0, 0};
        }
        std::size_t end = state_.incoming.size();
        const auto cut = state_.cuts.upper_bound(state_.at);
        if (cut != state_.cuts.end()) {
            end = std::min(end, *cut);
        }
        const std::size_t n = std::min(into.size(), end - state_.at);
        std::copy_n(state_.incoming.begin() + static_cast<std::ptrdiff_t>(state_.at), n,
                    into.begin());
        state_.at += n;
        return {IoStatus::Ok, n, 0};
    }
    std::span<const std::uint8_t> discardInput() override { return {}; }
    void discardOutput() override {}

  private:
    State &state_;
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes comPort(Bytes payload) {
    Bytes out;
    appendSubnegotiation(kComPortOption, payload, out);
    return out;
}

Bytes negotiation(std::uint8_t verb, std::uint8_t option) {
    return {kIac, verb, option};
}

// A server that agrees to everything and acknowledges 19200 8N1, the way
// ser2net answers.
Bytes agreeingServer(std::uint32_t speed = 19200) {
    return concat(
        {negotiation(kDo, kComPortOption), negotiation(kWill, kBinary), negotiation(kDo, kBinary),
         negotiation(kWill, kSuppressGoAhead), negotiation(kDo, kSuppressGoAhead),
         comPort({101, static_cast<std::uint8_t>(speed >> 24),
                  static_cast<std::uint8_t>(speed >> 16), static_cast<std::uint8_t>(speed >> 8),
                  static_cast<std::uint8_t>(speed)}),
         comPort({102, 8}), comPort({103, 1}), comPort({104, 1})});
}

// Everything the line sends at an open at 19200 to a server that agrees.
Bytes openRequests() {
    return concat({negotiation(kWill, kComPortOption), negotiation(kWill, kBinary),
                   negotiation(kWill, kSuppressGoAhead), negotiation(kDo, kBinary),
                   negotiation(kDo, kSuppressGoAhead), comPort({1, 0, 0, 0x4B, 0}), comPort({2, 8}),
                   comPort({3, 1}), comPort({4, 1}), comPort({5, 1}), comPort({10, 0}),
                   comPort({11, 0})});
}

std::size_t occurrences(const Bytes &haystack, const Bytes &needle) {
    std::size_t count = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++it) {
        ++count;
    }
    return count;
}

// Reads until n data bytes came or the line has none.
Bytes readData(kestrane::SerialPort &line, std::size_t n) {
    Bytes got;
    std::array<std::uint8_t, 3> chunk{}; // small, so the reads are cut too
    while (got.size() < n) {
        const IoResult r = line.readSome(chunk, Clock::now() + 1s);
        if (r.status != IoStatus::Ok) {
            break;
        }
        got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(r.count));
    }
    return got;
}

TEST(Rfc2217Line, OpensAndPassesDataWhereverTheStreamIsCut) {
    const Bytes setup = agreeingServer();
    // A frame's bytes that Telnet treats specially: CR NUL, LF, 0xFF;
    // commands and a notification in between are not data.
    const Bytes data = concat({{0x02, 0x0D, 0x00, 0x0A, kIac, kIac, 0x41},
                               {kIac, 241},
                               comPort({107, 0x30}),
                               {kIac, kIac, 0x0D}});
    const Bytes expected{0x02, 0x0D, 0x00, 0x0A, 0xFF, 0x41, 0xFF, 0x0D};
    const Bytes all = concat({setup, data});
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ServerStream::State state;
        // The server's setup bytes, then its data once the open is done.
        state.incoming = setup;
        state.cuts = {std::min(cut, setup.size())};
        auto opened =
            kestrane::overRfc2217(std::make_unique<ServerStream>(state), 19200, Clock::now() + 1s);
        ASSERT_EQ(opened.failure, OpenFailure::None);
        ASSERT_TRUE(opened.port);
        EXPECT_EQ(state.written, openRequests());
        state.incoming.insert(state.incoming.end(), data.begin(), data.end());
        state.cuts = {cut > setup.size() ? cut : setup.size() + (cut % data.size())};
        EXPECT_EQ(readData(*opened.port, expected.size()), expected);
    }
}

TEST(Rfc2217Line, WritesDataWithIacDoubledAndNothingElse) {
    ServerStream::State state;
    state.incoming = agreeingServer();
    auto opened =
        kestrane::overRfc2217(std::make_unique<ServerStream>(state), 19200, Clock::now() + 1s);
    ASSERT_TRUE(opened.port);
    state.written.clear();
    const Bytes frame{0x02, 0xFF, 0x0D, 0x00, 0x0A, 0xFF, 0xFF, 0x03};
    const IoResult sent = opened.port->writeAll(frame, Clock::now() + 1s);
    EXPECT_EQ(sent.status, IoStatus::Ok);
    EXPECT_EQ(sent.count, frame.size());
    EXPECT_EQ(state.written,
              (Bytes{0x02, 0xFF, 0xFF, 0x0D, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
}

TEST(Rfc2217Line, RefusesWhatItDoesNotWantOncePerOption) {
    ServerStream::State state;
    Bytes offers;
    for (int round = 0; round < 50; ++round) {
        offers = concat({offers, negotiation(kWill, 1), negotiation(kDo, 24),
                         negotiation(kWill, kBinary), negotiation(kDo, kComPortOption),
                         negotiation(kWont, 1), negotiation(kDont, 24)});
    }
    state.incoming = concat({offers, agreeingServer()});
    auto opened =
        kestrane::overRfc2217(std::make_unique<ServerStream>(state), 19200, Clock::now() + 1s);
    ASSERT_TRUE(opened.port);
    EXPECT_EQ(occurrences(state.written, negotiation(kDont, 1)), 1U);
    EXPECT_EQ(occurrences(state.written, negotiation(kWont, 24)), 1U);
    // Offers of what it asked for are taken without a word.
    EXPECT_EQ(occurrences(state.written, negotiation(kDo, kBinary)), 1U);
    EXPECT_EQ(occurrences(state.written, negotiation(kWill, kComPortOption)), 1U);
    // And after the open, offers in the data are answered the same way.
    state.written.clear();
    state.incoming = concat({state.incoming,
                             negotiation(kWill, 5),
                             negotiation(kWill, 5),
                             negotiation(kWill, 1),
                             {0x41}});
    EXPECT_EQ(readData(*opened.port, 1), Bytes{0x41});
    EXPECT_EQ(state.written, negotiation(kDont, 5));
}

TEST(Rfc2217Line, OpenFailsWithWhatTheServerDid) {
    const Bytes agreed = negotiation(kDo, kComPortOption);
    struct Case {
        const char *name;
        Bytes server;
        bool closesAtEnd;
        OpenFailure failure;
        kestrane::ServerSetting setting;
    };
    const Case cases[] = {
        {"silent", {}, false, OpenFailure::ServerDidNotAnswer, {0, 0, 0}},
        {"refuses the option",
         negotiation(kDont, kComPortOption),
         false,
         OpenFailure::ServerRefusedComPort,
         {}},
        {"another speed",
         agreeingServer(9600),
         false,
         OpenFailure::ServerSetOtherValue,
         {1, 19200, 9600}},
        {"7 data bits",
         concat({agreed, comPort({101, 0, 0, 0x4B, 0}), comPort({102, 7}), comPort({103, 1}),
                 comPort({104, 1})}),
         false,
         OpenFailure::ServerSetOtherValue,
         {2, 8, 7}},
        {"even parity",
         concat({agreed, comPort({103, 3})}),
         false,
         OpenFailure::ServerSetOtherValue,
         {3, 1, 3}},
        {"no stop bits' acknowledgement",
         concat({agreed, comPort({101, 0, 0, 0x4B, 0}), comPort({102, 8}), comPort({103, 1})}),
         false,
         OpenFailure::ServerDidNotAnswer,
         {4, 1, 0}},
        {"a cut speed acknowledgement",
         concat({agreed, comPort({101, 0, 0}), comPort({102, 8}), comPort({103, 1}),
                 comPort({104, 1})}),
         false,
         OpenFailure::ServerDidNotAnswer,
         {1, 19200, 0}},
        {"closes before agreeing", {}, true, OpenFailure::ServerClosed, {}},
        {"closes after agreeing", agreed, true, OpenFailure::ServerClosed, {1, 19200, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerStream::State state;
        state.incoming = c.server;
        state.closesAtEnd = c.closesAtEnd;
        const auto opened =
            kestrane::overRfc2217(std::make_unique<ServerStream>(state), 19200, Clock::now() + 1s);
        EXPECT_FALSE(opened.port);
        EXPECT_EQ(opened.failure, c.failure);
        EXPECT_EQ(opened.serverSetting.command, c.setting.command);
        EXPECT_EQ(opened.serverSetting.asked, c.setting.asked);
        EXPECT_EQ(opened.serverSetting.acknowledged, c.setting.acknowledged);
    }
}

TEST(Rfc2217Line, DropsWaitingInputDecodedWithoutWaiting) {
    ServerStream::State state;
    state.incoming = agreeingServer();
    auto opened =
        kestrane::overRfc2217(std::make_unique<ServerStream>(state), 19200, Clock::now() + 1s);
    ASSERT_TRUE(opened.port);
    state.incoming = concat({state.incoming, {0x41, kIac, kIac}, negotiation(kWill, 7), {0x42}});
    const auto stale = opened.port->discardInput();
    EXPECT_EQ(Bytes(stale.begin(), stale.end()), (Bytes{0x41, 0xFF, 0x42}));
    EXPECT_EQ(state.at, state.incoming.size());
    EXPECT_TRUE(opened.port->discardInput().empty());
}

} // namespace
