#include "rfc2217_line.h"

#include "telnet_codec.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace kestrane {
namespace {

using telnet::Event;

// RFC 2217 commands, client to server; the server answers each with the
// command plus 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kSetLineStateMask = 10;
constexpr std::uint8_t kSetModemStateMask = 11;
constexpr std::uint8_t kServerAnswer = 100;

constexpr std::uint32_t kDataBits = 8;
constexpr std::uint32_t kParityNone = 1;
constexpr std::uint32_t kOneStopBit = 1;
constexpr std::uint8_t kNoFlowControl = 1;

// The settings waited for, by command number (index 0 unused).
constexpr std::uint8_t kLastAcknowledged = kSetStopSize;
// The settings are sent and checked in a loop over their numbers.
static_assert(kSetParity == kSetDataSize + 1 && kSetStopSize == kSetParity + 1);

// At most this many bytes are taken off the line to drop stale input, so that
// a server that never stops sending cannot hold the drop.
constexpr std::size_t kMaxDiscard = 64 * 1024;

std::size_t verbIndex(std::uint8_t verb) {
    return static_cast<std::size_t>(verb - telnet::kWill);
}

// One side of an option (RFC 1143, without its queue): off, asked for and not
// yet answered, on.
enum class Side : std::uint8_t { Off, Asked, On };

class Rfc2217Line final : public SerialPort {
  public:
    explicit Rfc2217Line(std::unique_ptr<SerialPort> raw) : raw_(std::move(raw)) {}

    // The open's settings; a failure with None when they all hold.
    OpenResult setUp(int baud, Clock::time_point deadline);

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override;
    std::span<const std::uint8_t> discardInput() override;
    void discardOutput() override { raw_->discardOutput(); }

  private:
    // Feeds raw line bytes to the decoder: the data bytes go to data (room
    // for raw.size() bytes), their count is returned; negotiation is answered.
    std::size_t take(std::span<const std::uint8_t> raw, std::uint8_t *data);
    void answer(const Event &event);
    void answerSubnegotiation(const Event &event);
    // Queues IAC verb option, once per verb and option whatever the peer
    // sends, so that no peer can draw the line into a negotiation loop.
    void reply(std::uint8_t verb, std::uint8_t option);
    bool sentBefore(std::uint8_t verb, std::uint8_t option) const {
        return replied_[verbIndex(verb)].test(option);
    }
    // Sends the queued replies, as much as the line takes until deadline.
    IoResult sendReplies(Clock::time_point deadline);
    // Reads and answers until done() or deadline; data bytes are dropped.
    template <typename Done> IoResult waitFor(Done done, Clock::time_point deadline);

    bool peerReceivesBinary() const { return ours_[telnet::kBinary] != Side::Off; }

    std::unique_ptr<SerialPort> raw_;
    telnet::Decoder decoder_;
    std::array<Side, 256> ours_{};              // options we perform
    std::array<Side, 256> theirs_{};            // options the server performs
    std::array<std::bitset<256>, 4> replied_{}; // sent, by verb (WILL WONT DO DONT) and option
    std::vector<std::uint8_t> pending_;         // replies not yet sent
    std::vector<std::uint8_t> out_;             // a write's bytes, escaped
    std::array<std::uint8_t, 1024> chunk_{};
    std::array<std::uint8_t, 1024> scratch_{};
    std::array<std::uint8_t, 256> stale_{};
    std::array<std::optional<std::uint32_t>, kLastAcknowledged + 1> acknowledged_{};
};

bool wantedByUs(std::uint8_t option) {
    return option == telnet::kComPortOption || option == telnet::kBinary ||
           option == telnet::kSuppressGoAhead;
}

bool wantedFromServer(std::uint8_t option) {
    return option == telnet::kBinary || option == telnet::kSuppressGoAhead;
}

std::uint32_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = value << 8 | byte;
    }
    return value;
}

OpenResult serverFailure(OpenFailure failure, ServerSetting setting = {}, int systemError = 0) {
    OpenResult result{nullptr, failure, systemError};
    result.serverSetting = setting;
    return result;
}

// What a line that did not come through a wait says.
OpenResult failedWait(const IoResult &waited, ServerSetting setting) {
    if (waited.status == IoStatus::Failed) {
        return serverFailure(OpenFailure::ServerClosed, setting, waited.systemError);
    }
    return serverFailure(OpenFailure::ServerDidNotAnswer, setting);
}

void Rfc2217Line::reply(std::uint8_t verb, std::uint8_t option) {
    auto &sent = replied_[verbIndex(verb)];
    if (!sent.test(option)) {
        sent.set(option);
        telnet::appendNegotiation(verb, option, pending_);
    }
}

void Rfc2217Line::answer(const Event &event) {
    const std::uint8_t option = event.option;
    switch (event.kind) {
    case Event::Kind::Will:
        if (theirs_[option] == Side::Off) {
            // An option the server has turned off once stays off.
            const bool wanted = wantedFromServer(option) && !sentBefore(telnet::kDo, option);
            reply(wanted ? telnet::kDo : telnet::kDont, option);
            theirs_[option] = wanted ? Side::On : Side::Off;
        } else {
            theirs_[option] = Side::On;
        }
        break;
    case Event::Kind::Wont:
        if (theirs_[option] == Side::On) {
            reply(telnet::kDont, option);
        }
        theirs_[option] = Side::Off;
        break;
    case Event::Kind::Do:
        if (ours_[option] == Side::Off) {
            const bool wanted = wantedByUs(option) && !sentBefore(telnet::kWill, option);
            reply(wanted ? telnet::kWill : telnet::kWont, option);
            ours_[option] = wanted ? Side::On : Side::Off;
        } else {
            ours_[option] = Side::On;
        }
        break;
    case Event::Kind::Dont:
        if (ours_[option] == Side::On) {
            reply(telnet::kWont, option);
        }
        ours_[option] = Side::Off;
        break;
    case Event::Kind::Subnegotiation:
        answerSubnegotiation(event);
        break;
    }
    decoder_.setPeerSendsBinary(theirs_[telnet::kBinary] != Side::Off);
}

// Only the acknowledgements of the settings are read; the server's line and
// modem state notifications, its flow control and everything else are not.
void Rfc2217Line::answerSubnegotiation(const Event &event) {
    if (event.option != telnet::kComPortOption || event.cut || event.payload.empty()) {
        return;
    }
    const std::uint8_t command = event.payload[0];
    const auto value = event.payload.subspan(1);
    if (command == kServerAnswer + kSetBaudRate && value.size() == 4) {
        acknowledged_[kSetBaudRate] = bigEndian(value);
    } else if (command > kServerAnswer + kSetBaudRate &&
               command <= kServerAnswer + kLastAcknowledged && value.size() == 1) {
        acknowledged_[command - kServerAnswer] = value[0];
    }
}

std::size_t Rfc2217Line::take(std::span<const std::uint8_t> raw, std::uint8_t *data) {
    std::size_t count = 0;
    for (const std::uint8_t byte : raw) {
        switch (decoder_.push(byte)) {
        case telnet::Decoder::Step::Data:
            data[count++] = decoder_.dataByte();
            break;
        case telnet::Decoder::Step::Negotiation:
            answer(decoder_.event());
            break;
        case telnet::Decoder::Step::Nothing:
            break;
        }
    }
    return count;
}

IoResult Rfc2217Line::sendReplies(Clock::time_point deadline) {
    if (pending_.empty()) {
        return {};
    }
    const IoResult sent = raw_->writeAll(pending_, deadline);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(sent.count, pending_.size())));
    return sent;
}

template <typename Done> IoResult Rfc2217Line::waitFor(Done done, Clock::time_point deadline) {
    while (!done()) {
        const IoResult sent = sendReplies(deadline);
        if (sent.status != IoStatus::Ok) {
            return sent;
        }
        const IoResult got = raw_->readSome(chunk_, deadline);
        if (got.status != IoStatus::Ok) {
            return got;
        }
        take({chunk_.data(), got.count}, scratch_.data());
        // A server that keeps sending must not carry the wait past its end.
        if (!done() && Clock::now() >= deadline) {
            return {IoStatus::TimedOut, 0, 0};
        }
    }
    return sendReplies(deadline);
}

OpenResult Rfc2217Line::setUp(int baud, Clock::time_point deadline) {
    // Binary both ways, so that every byte value passes as it is, and no
    // go-ahead: a serial line is full duplex.
    for (const std::uint8_t option :
         {telnet::kComPortOption, telnet::kBinary, telnet::kSuppressGoAhead}) {
        reply(telnet::kWill, option);
        ours_[option] = Side::Asked;
    }
    for (const std::uint8_t option : {telnet::kBinary, telnet::kSuppressGoAhead}) {
        reply(telnet::kDo, option);
        theirs_[option] = Side::Asked;
    }
    const auto comPort = [this] { return ours_[telnet::kComPortOption]; };
    IoResult waited = waitFor([&] { return comPort() != Side::Asked; }, deadline);
    if (waited.status != IoStatus::Ok) {
        return failedWait(waited, {});
    }
    if (comPort() != Side::On) {
        return serverFailure(OpenFailure::ServerRefusedComPort);
    }

    const auto asked = std::to_array<std::uint32_t>(
        {0, static_cast<std::uint32_t>(baud), kDataBits, kParityNone, kOneStopBit});
    const auto setting = [&](std::uint8_t command, std::span<const std::uint8_t> value) {
        std::vector<std::uint8_t> payload{command};
        payload.insert(payload.end(), value.begin(), value.end());
        telnet::appendSubnegotiation(telnet::kComPortOption, payload, pending_);
    };
    const std::uint32_t speed = asked[kSetBaudRate];
    setting(kSetBaudRate,
            std::to_array<std::uint8_t>(
                {static_cast<std::uint8_t>(speed >> 24), static_cast<std::uint8_t>(speed >> 16),
                 static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed)}));
    for (std::uint8_t command = kSetDataSize; command <= kLastAcknowledged; ++command) {
        const std::uint8_t value = static_cast<std::uint8_t>(asked[command]);
        setting(command, {&value, 1});
    }
    // Neither the flow control nor the masks are acknowledged by every
    // server (ser2net does not answer modem control on a pseudo-terminal),
    // so they are sent and not waited for. The masks spare the line the
    // server's state notifications.
    setting(kSetControl, std::to_array<std::uint8_t>({kNoFlowControl}));
    setting(kSetLineStateMask, std::to_array<std::uint8_t>({0}));
    setting(kSetModemStateMask, std::to_array<std::uint8_t>({0}));

    const auto allAcknowledged = [this] {
        return std::all_of(acknowledged_.begin() + 1, acknowledged_.end(),
                           [](const auto &value) { return value.has_value(); });
    };
    waited = waitFor(allAcknowledged, deadline);
    for (std::uint8_t command = kSetBaudRate; command <= kLastAcknowledged; ++command) {
        const auto &got = acknowledged_[command];
        if (got && *got != asked[command]) {
            return serverFailure(OpenFailure::ServerSetOtherValue, {command, asked[command], *got});
        }
    }
    if (waited.status != IoStatus::Ok) {
        std::uint8_t missing = kSetBaudRate;
        while (missing < kLastAcknowledged && acknowledged_[missing]) {
            ++missing;
        }
        return failedWait(waited, {missing, asked[missing], 0});
    }
    return serverFailure(OpenFailure::None);
}

IoResult Rfc2217Line::writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
    // Replies still queued go first: they are whole commands, and the data
    // must not split one.
    out_.swap(pending_);
    pending_.clear();
    const std::size_t replies = out_.size();
    const bool binary = peerReceivesBinary();
    telnet::appendEscaped(bytes, binary, out_);
    const IoResult sent = raw_->writeAll(out_, deadline);
    if (sent.status == IoStatus::Ok) {
        return {IoStatus::Ok, bytes.size(), 0};
    }
    // Cut short: the data bytes that went out whole are counted, and what is
    // left of a reply or of an escaped byte goes out first next time, so that
    // the stream stays whole for the server.
    const std::size_t done = std::min(sent.count, out_.size());
    if (done < replies) {
        pending_.assign(out_.begin() + static_cast<std::ptrdiff_t>(done),
                        out_.begin() + static_cast<std::ptrdiff_t>(replies));
        return {sent.status, 0, sent.systemError};
    }
    std::size_t at = replies;
    std::size_t count = 0;
    for (const std::uint8_t byte : bytes) {
        const bool escaped = byte == telnet::kIac || (byte == telnet::kCarriageReturn && !binary);
        const std::size_t unit = escaped ? 2 : 1;
        if (at + unit > done) {
            if (at < done) {
                pending_.assign(out_.begin() + static_cast<std::ptrdiff_t>(done),
                                out_.begin() + static_cast<std::ptrdiff_t>(at + unit));
            }
            break;
        }
        at += unit;
        ++count;
    }
    return {sent.status, count, sent.systemError};
}

IoResult Rfc2217Line::readSome(std::span<std::uint8_t> into, Clock::time_point deadline) {
    if (into.empty()) {
        return {};
    }
    for (;;) {
        // Decoding never makes more bytes than it is given, so a read of at
        // most into's size fits.
        const std::size_t room = std::min(into.size(), chunk_.size());
        const IoResult got = raw_->readSome({chunk_.data(), room}, deadline);
        if (got.status != IoStatus::Ok) {
            return {got.status, 0, got.systemError};
        }
        const std::size_t count = take({chunk_.data(), got.count}, into.data());
        // Replies go out only as far as the line takes them at once: a server
        // that does not read must not hold up the read.
        sendReplies({});
        if (count > 0) {
            return {IoStatus::Ok, count, 0};
        }
        // Negotiation alone, however much of it, is no data: the deadline
        // holds, also when the bytes never stop.
        if (Clock::now() >= deadline) {
            return {IoStatus::TimedOut, 0, 0};
        }
    }
}

std::span<const std::uint8_t> Rfc2217Line::discardInput() {
    // The raw line's own drop could cut the Telnet stream mid-command, so
    // what is waiting is read and decoded instead, never waiting for more.
    std::size_t kept = 0;
    for (std::size_t taken = 0; taken < kMaxDiscard;) {
        const IoResult got = raw_->readSome(chunk_, {});
        if (got.status != IoStatus::Ok || got.count == 0) {
            break;
        }
        taken += got.count;
        const std::size_t count = take({chunk_.data(), got.count}, scratch_.data());
        const std::size_t copied = std::min(count, stale_.size() - kept);
        std::copy_n(scratch_.begin(), copied, stale_.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += copied;
    }
    sendReplies({});
    return {stale_.data(), kept};
}

} // namespace

OpenResult overRfc2217(std::unique_ptr<SerialPort> raw, int baud, Clock::time_point deadline) {
    auto line = std::make_unique<Rfc2217Line>(std::move(raw));
    OpenResult result = line->setUp(baud, deadline);
    if (result.failure == OpenFailure::None) {
        result.port = std::move(line);
    }
    return result;
}

} // namespace kestrane
