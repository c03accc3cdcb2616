// The Telnet stream's decoder and encoder on their own: what comes out of a
// byte sequence, including everything a hostile peer may send.
#include "telnet_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace kestrane::telnet;

// Two digits and the terminating zero take three bytes, so text has room for any byte value; 0x0A
// gives "0a".
std::string hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

// What the decoder makes of bytes: data bytes in hexadecimal, negotiations as
// "WILL 44", subnegotiations as "SB 44 [65 00] cut".
std::string decode(Decoder &decoder, const Bytes &bytes) {
    // The decoder belongs to the caller, so a command or subnegotiation still open when bytes run
    // out adds nothing here and carries over into the next call with the same decoder.
    std::string out;
    for (const std::uint8_t byte : bytes) {
        switch (decoder.push(byte)) {
        case Decoder::Step::Data:
            out += hex(decoder.dataByte()) + " ";
            break;
        case Decoder::Step::Negotiation: {
            const Event &event = decoder.event();
            // Indexed by the numeric value of event.kind, so the names must stay in the order of
            // the Event::Kind enumerators.
            static const char *const kNames[] = {"WILL", "WONT", "DO", "DONT", "SB"};
            out += std::string(kNames[static_cast<int>(event.kind)]) + " " +
                   std::to_string(event.option);
            if (event.kind == Event::Kind::Subnegotiation) {
                out += " [";
                for (std::size_t i = 0; i < event.payload.size(); ++i) {
                    // The blank goes before each byte but the first, so an empty payload prints as
                    // "[]".
                    out += (i ? " " : "") + hex(event.payload[i]);
                }
                out += event.cut ? "] cut" : "]";
            }
            out += " ";
            break;
        }
        case Decoder::Step::Nothing:
            break;
        }
    }
    return out;
}

// Lets a generated payload stand between literal framing bytes, as in the 70 000-byte case below.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string repeated(const std::string &token, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += token;
    }
    return out;
}

TEST(TelnetDecoder, TableOfStreams) {
    // Far above the 64 bytes kept, and also more than a 16-bit count can hold.
    const Bytes longPayload(70000, 0x41);
    std::string first64;
    // Joined without a trailing blank, to match how decode prints a payload.
    for (int i = 0; i < 64; ++i) {
        first64 += (i ? " " : "") + std::string("41");
    }
    struct Case {
        const char *name;
        Bytes in;
        std::string out;
        // Cases that leave this out run in binary mode, where a NUL after CR is data and must come
        // through.
        bool peerBinary = true;
    };
    // In the last case 1001 bytes of 0xFF form 500 escaped pairs, each giving one "ff "; the odd
    // byte is an IAC still waiting for its partner and prints nothing. In the 70 000-byte case the
    // 0x42 after the end shows that the decoder went on looking for IAC SE after its buffer was
    // full.
    const Case cases[] = {
        {"plain data", {0x41, 0x00, 0x7F}, "41 00 7f "},
        {"IAC IAC is one 0xFF", {0x41, kIac, kIac, 0x42}, "41 ff 42 "},
        {"a frame's CR NUL LF 0xFF in binary mode",
         {0x0D, 0x00, 0x0A, kIac, kIac, 0x0D},
         "0d 00 0a ff 0d "},
        {"CR NUL is CR without binary mode",
         {0x0D, 0x00, 0x0D, 0x0A, 0x00, 0x41},
         "0d 0d 0a 00 41 ",
         false},
        {"negotiations",
         {kIac, kWill, 44, kIac, kWont, 1, kIac, kDo, 0, kIac, kDont, 3},
         "WILL 44 WONT 1 DO 0 DONT 3 "},
        {"two-byte commands are dropped", {kIac, 241, 0x41, kIac, 249, kIac, 246, 0x42}, "41 42 "},
        {"IAC before an unknown command is dropped with it",
         {0x41, kIac, 0x42, kIac, 0x00, 0x43},
         "41 43 "},
        {"a stray SE is dropped", {kIac, kSe, 0x41}, "41 "},
        {"subnegotiation",
         {kIac, kSb, 44, 101, 0, 0, 0x4B, 0, kIac, kSe, 0x41},
         "SB 44 [65 00 00 4b 00] 41 "},
        {"0xFF in a subnegotiation",
         {kIac, kSb, 44, 101, kIac, kIac, 0, kIac, kSe},
         "SB 44 [65 ff 00] "},
        {"empty subnegotiation", {kIac, kSb, 44, kIac, kSe}, "SB 44 [] "},
        {"IAC SB with nothing after", {kIac, kSb}, ""},
        {"a 70 000-byte subnegotiation is cut at 64",
         concat({{kIac, kSb, 44}, longPayload, {kIac, kSe, 0x42}}),
         "SB 44 [" + first64 + "] cut 42 "},
        {"a command inside a subnegotiation ends it unread",
         {kIac, kSb, 44, 101, 0, kIac, kWill, 1, 0x41},
         "WILL 1 41 "},
        {"IAC at every byte", Bytes(1001, kIac), repeated("ff ", 500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, since some streams end in the middle of a command and would
        // change how the next one is read.
        Decoder decoder;
        decoder.setPeerSendsBinary(c.peerBinary);
        EXPECT_EQ(decode(decoder, c.in), c.out);
    }
}

// Whatever a peer sends, the decoder holds its fixed state and nothing more.
TEST(TelnetDecoder, EndlessNegotiationHoldsNoMoreThanItsBuffer) {
    // One decoder serves all three decode calls below; the last two depend on the state it keeps
    // between them.
    Decoder decoder;
    Bytes flood;
    for (int i = 0; i < 20000; ++i) {
        // The cast wraps at 256, so the flood runs through every option number again and again.
        flood.insert(flood.end(), {kIac, kWill, static_cast<std::uint8_t>(i)});
    }
    const std::string out = decode(decoder, flood);
    // Each "WILL n " with a one-digit option is 7 characters, so 14 cover the first two
    // negotiations.
    EXPECT_EQ(out.substr(0, 14), "WILL 0 WILL 1 ");
    // An open subnegotiation that never ends swallows everything after it,
    // never more than its buffer, and the stream recovers at its end.
    EXPECT_EQ(decode(decoder, concat({{kIac, kSb, 44}, Bytes(1 << 20, 0x55)})), "");
    // sizeof is fixed at compile time, so this bounds the object itself, whatever was pushed into
    // it.
    EXPECT_LT(sizeof(Decoder), 256U);
    // These bytes close the subnegotiation left open by the previous call. The prefix ends in the
    // first digit of its first payload byte, 0x55, which shows that the start of the payload was
    // kept.
    EXPECT_EQ(decode(decoder, {kIac, kSe, 0x41}).substr(0, 8), "SB 44 [5");
}

TEST(TelnetEncoder, DoublesIacAndEscapesCarriageReturnOnlyWithoutBinary) {
    struct Case {
        const char *name;
        Bytes in;
        bool binary;
        Bytes out;
    };
    const Case cases[] = {
        {"binary", {0x0D, 0x00, 0x0A, 0xFF, 0x41}, true, {0x0D, 0x00, 0x0A, 0xFF, 0xFF, 0x41}},
        {"not binary", {0x0D, 0x0A, 0xFF}, false, {0x0D, 0x00, 0x0A, 0xFF, 0xFF}},
        {"only 0xFF", {0xFF, 0xFF}, true, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 0x99 already in the buffer shows that appendEscaped adds to the end and leaves
        // earlier contents alone.
        Bytes out{0x99};
        appendEscaped(c.in, c.binary, out);
        EXPECT_EQ(out, concat({{0x99}, c.out}));
        // What the encoder writes, the decoder reads back as it was.
        Decoder decoder;
        // Both sides must agree on the mode: without binary, 0D 0A FF is written as 0D 00 0A FF
        // FF, and only a decoder in the same mode drops the NUL again.
        decoder.setPeerSendsBinary(c.binary);
        std::string expected;
        for (const std::uint8_t byte : c.in) {
            expected += hex(byte) + " ";
        }
        // Starts one byte in, to leave out the 0x99 that was never encoded.
        EXPECT_EQ(decode(decoder, Bytes(out.begin() + 1, out.end())), expected);
    }
    Bytes sub;
    appendSubnegotiation(44, Bytes{1, 0, 0, 0xFF, 0xFF}, sub);
    // Each 0xFF of the payload is doubled while the framing IACs stay single. The parentheses
    // around the expected value keep the macro from splitting it at its commas.
    EXPECT_EQ(sub, (Bytes{kIac, kSb, 44, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe}));
}

} // namespace
