// The Telnet byte stream (RFC 854, 855, 856) as a line to a serial device
// server carries it: data bytes with IAC (0xFF) doubled, option negotiation
// and subnegotiations in between. The decoder is fed raw bytes one at a time
// and holds a bounded state whatever it is fed; the encoder escapes data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrane::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kNul = 0x00;

// The longest subnegotiation payload kept; the rest of a longer one is
// dropped and the event says so. RFC 2217's replies need at most 5 bytes.
inline constexpr std::size_t kMaxSubnegotiation = 64;

// A negotiation the peer sent.
struct Event {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
    Kind kind = Kind::Will;
    std::uint8_t option = 0;
    // Subnegotiation: its payload after the option byte, IAC IAC undone,
    // at most kMaxSubnegotiation bytes; cut when the peer sent more.
    std::span<const std::uint8_t> payload{};
    bool cut = false;
};

class Decoder {
  public:
    enum class Step { Nothing, Data, Negotiation };

    // Takes the next byte of the stream. Data: dataByte() is the next data
    // byte. Negotiation: event() holds it, valid until the next push.
    Step push(std::uint8_t byte);

    std::uint8_t dataByte() const { return data_; }
    const Event &event() const { return event_; }

    // Whether the peer sends in binary mode (RFC 856). Without it, CR NUL
    // stands for a lone CR and the NUL is dropped.
    void setPeerSendsBinary(bool binary) { peerBinary_ = binary; }

  private:
    enum class State { Data, Command, Option, SubOption, SubData, SubCommand };

    Step deliver(std::uint8_t byte);
    Step negotiation(Event::Kind kind, std::uint8_t option);
    Step endSubnegotiation();

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t data_ = 0;
    Event event_{};
    bool peerBinary_ = true;
    bool afterCarriageReturn_ = false;
    std::uint8_t subOption_ = 0;
    std::array<std::uint8_t, kMaxSubnegotiation> sub_{};
    std::size_t subLength_ = 0;
    bool subCut_ = false;
};

// Appends data to out as the stream carries it: 0xFF doubled and, unless the
// peer receives in binary mode, CR followed by NUL.
void appendEscaped(std::span<const std::uint8_t> data, bool peerReceivesBinary,
                   std::vector<std::uint8_t> &out);

// IAC verb option.
void appendNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t> &out);

// IAC SB option payload IAC SE, the payload's 0xFF doubled.
void appendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t> &out);

} // namespace kestrane::telnet
