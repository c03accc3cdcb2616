// The framing shared by library and emulator, and the two stream decoders.
#include "printer/commands.h"
#include "text/cp1250.h"
#include "wire/frame.h"
#include "wire/reply_decoder.h"
#include "wire/request_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using wire::ReplyDecoder;

// No sequence of the command set takes more parameter bytes than a request
// frame carries.
static_assert([] {
    for (const printer::SequenceFormat &format : printer::kAllSequences) {
        // The cast is needed to compare with a size; a negative length would wrap to a huge value
        // there, so the sign is tested first.
        if (format.paramLength < 0 ||
            static_cast<std::size_t>(format.paramLength) > wire::kMaxPayload) {
            return false;
        }
    }
    return true;
}());

TEST(Wire, CrcIsCcittFalse) {
    const std::string check = "123456789";
    // The nine digits go in without a terminating zero, since size() leaves it out; one byte more
    // would give another CRC.
    EXPECT_EQ(wire::crc16({reinterpret_cast<const std::uint8_t *>(check.data()), check.size()}),
              0x29B1);
}

TEST(Wire, StatusRequestAndAnswerAreNineBytes) {
    std::array<std::uint8_t, wire::kMaxRequestSize> request{};
    // Start, tag, sequence (91 is 0x5B), mode, two of LEN, two of CRC, end: nine bytes with no
    // parameters. The CRC 0xBE19 stands as 19 BE.
    const std::size_t n = wire::encodeRequest(0x01, 91, 2, {}, request);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + n),
              (Bytes{0x02, 0x01, 0x5B, 0x02, 0x00, 0x00, 0x19, 0xBE, 0x03}));

    std::array<std::uint8_t, wire::kMaxReplySize> reply{};
    const Bytes status{0x20};
    // A reply has an error byte where a request has sequence and mode, so its bare frame is eight
    // bytes and the one status byte makes nine.
    const std::size_t m = wire::encodeReply(wire::kAck, 0x01, 0, status, reply);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + m),
              (Bytes{0x06, 0x01, 0x00, 0x01, 0x00, 0x20, 0x0F, 0xA8, 0x03}));
}

// LEN and CRC go low byte first, and read back as they were written.
TEST(Wire, SixteenBitFieldsAreLittleEndian) {
    const struct {
        std::uint16_t value;
        std::array<std::uint8_t, wire::kWordSize> bytes;
    } cases[] = {
        {0x0000, {0x00, 0x00}}, {0x0100, {0x00, 0x01}}, {0x00FF, {0xFF, 0x00}},
        {0x19BE, {0xBE, 0x19}}, {0xFFFF, {0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Filled with values no case expects, so a byte that writeLe16 leaves alone shows up as a
        // mismatch.
        std::array<std::uint8_t, wire::kWordSize> field{0xAA, 0x55};
        wire::writeLe16(c.value, field);
        EXPECT_EQ(field, c.bytes);
        EXPECT_EQ(wire::readLe16(c.bytes), c.value);
    }
}

struct ReplyCase {
    const char *name;
    Bytes bytes;
    ReplyDecoder::Status last;
    ReplyDecoder::Fault fault;
};

Bytes reply(std::uint8_t kind, std::uint8_t tag, std::uint8_t error, const Bytes &data) {
    std::array<std::uint8_t, wire::kMaxReplySize> out{};
    const std::size_t n = wire::encodeReply(kind, tag, error, data, out);
    return Bytes(out.begin(), out.begin() + n);
}

// The frame with the byte fromEnd places before its end XOR-ed with mask.
Bytes flipped(Bytes frame, std::ptrdiff_t fromEnd, std::uint8_t mask) {
    *(frame.end() - fromEnd) ^= mask;
    // The frame came in by value, so the caller's ack stays whole for later cases. fromEnd counts
    // from 1, the end byte; 0 would point past the frame.
    return frame;
}

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReplyDecoder, DecodesAndRejects) {
    const Bytes ack = reply(wire::kAck, 7, 0, {0x20});
    // One more than the 256 data bytes of the full-length test below. No data follows, so the
    // decoder has to reject on LEN alone.
    Bytes tooLong{wire::kAck, 7, 0, 0x01, 0x01}; // LEN 257
    // In the nine-byte ack, 3 from the end is the low CRC byte, and 1 is the end byte, which 0x07
    // turns from 0x03 into 0x04.
    const ReplyCase cases[] = {
        {"ack", ack, ReplyDecoder::Status::Complete, ReplyDecoder::Fault::None},
        {"nak", reply(wire::kNak, 7, 0, {}), ReplyDecoder::Status::Complete,
         ReplyDecoder::Fault::None},
        {"noise first", concat({0x00, 0xFF, 0x02, 0x41}, ack), ReplyDecoder::Status::Complete,
         ReplyDecoder::Fault::None},
        {"bad crc", flipped(ack, 3, 0x01), ReplyDecoder::Status::Malformed,
         ReplyDecoder::Fault::BadCrc},
        {"no etx", flipped(ack, 1, 0x07), ReplyDecoder::Status::Malformed,
         ReplyDecoder::Fault::MissingEtx},
        {"too long", tooLong, ReplyDecoder::Status::Malformed, ReplyDecoder::Fault::LengthTooLong},
        {"nak with data", reply(wire::kNak, 7, 0, {1}), ReplyDecoder::Status::Malformed,
         ReplyDecoder::Fault::NakWithContent},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReplyDecoder decoder;
        ReplyDecoder::Status status = ReplyDecoder::Status::NeedMore;
        std::size_t used = 0;
        for (std::uint8_t b : c.bytes) {
            ++used;
            status = decoder.push(b);
            // Stop at the first verdict: a further byte would already count towards another frame
            // and replace the status under test.
            if (status != ReplyDecoder::Status::NeedMore) {
                break;
            }
        }
        EXPECT_EQ(status, c.last);
        EXPECT_EQ(decoder.fault(), c.fault);
        // Only a good frame must use up its bytes, the last one included; a rejected one may be
        // given up earlier.
        if (status == ReplyDecoder::Status::Complete) {
            EXPECT_EQ(used, c.bytes.size());
            EXPECT_EQ(decoder.tag(), 7);
        }
    }
}

TEST(ReplyDecoder, FullLengthReplyAndNextOne) {
    // 256 bytes need the high byte of LEN (0x0100) and hold every byte value once, so start and
    // end bytes inside the data must not disturb the framing.
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes stream = concat(reply(wire::kAck, 1, 0, data), reply(wire::kAck, 2, 5, {}));
    ReplyDecoder decoder;
    std::vector<int> tags;
    for (std::uint8_t b : stream) {
        if (decoder.push(b) == ReplyDecoder::Status::Complete) {
            tags.push_back(decoder.tag());
            if (decoder.tag() == 1) {
                EXPECT_EQ(Bytes(decoder.data().begin(), decoder.data().end()), data);
            } else {
                EXPECT_EQ(decoder.printerError(), 5);
            }
        }
    }
    // Without this the checks inside the loop would pass even if no reply was ever completed.
    EXPECT_EQ(tags, (std::vector<int>{1, 2}));
}

TEST(RequestDecoder, DecodesFramesAndReportsBrokenOnesWithTheirTag) {
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const Bytes params{1, 2, 3};
    const std::size_t n = wire::encodeRequest(9, 68, 1, params, frame);
    Bytes good(frame.begin(), frame.begin() + n);
    // Six header bytes come before the parameters, so index 6 is the first of them: 0x01 becomes
    // 0x41 while the tag at index 1 stays 9.
    Bytes broken = good;
    broken[6] ^= 0x40; // a parameter byte: the CRC no longer fits
    const Bytes stream = concat(concat({0x55, 0x03}, broken), good);

    wire::RequestDecoder decoder;
    std::vector<std::pair<wire::RequestDecoder::Status, int>> seen;
    // One decoder takes the whole stream without a break at the bad frame, so it has to find the
    // next start by itself.
    for (std::uint8_t b : stream) {
        const auto status = decoder.push(b);
        if (status != wire::RequestDecoder::Status::NeedMore) {
            seen.emplace_back(status, decoder.tag());
        }
    }
    // ASSERT, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, wire::RequestDecoder::Status::Malformed);
    EXPECT_EQ(seen[0].second, 9);
    EXPECT_EQ(seen[1].first, wire::RequestDecoder::Status::Complete);
    EXPECT_EQ(decoder.sequence(), 68);
    EXPECT_EQ(decoder.mode(), 1);
    EXPECT_EQ(Bytes(decoder.params().begin(), decoder.params().end()), params);
}

TEST(Cp1250, PolishLettersBothWays) {
    EXPECT_EQ(cp1250::fromUtf8("CUKIER KRYSZTAŁ SÓL BUDYŃ ąęźż"),
              "CUKIER KRYSZTA\xA3 S\xD3L BUDY\xD1 \xB9\xEA\x9F\xBF");
    EXPECT_EQ(cp1250::toUtf8("\xA3\xD3\xD1"), "ŁÓŃ");
    // One question mark for the character, not one for each of its three UTF-8 bytes.
    EXPECT_EQ(cp1250::fromUtf8("日"), "?");
}

} // namespace
