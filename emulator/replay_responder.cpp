#include "emulator/replay_responder.h"

#include "emulator/line_pacing.h"
#include "kestrane.h"
#include "wire/crc16.h"
#include "wire/frame.h"
#include "wire/frame_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>

namespace emulator {
namespace {

// A reply frame found in the recorded bytes: where it starts and how long it is.
struct FoundFrame {
    std::size_t start;
    std::size_t size;
};

// The size of the reply frame at the start of bytes, as a reader waiting for
// a reply meets it: ACK or NAK, then what the frame reader takes for the rest
// of a frame, up to its ETX or the byte in its place, sound or not. Nothing
// when no whole frame starts there.
std::optional<std::size_t> frameAt(std::span<const std::uint8_t> bytes, wire::FrameReader &reader) {
    using Step = wire::FrameReader::Step;
    const std::uint8_t kind = bytes.empty() ? 0 : bytes[wire::reply_offset::kKind];
    if (kind != wire::kAck && kind != wire::kNak) {
        return std::nullopt;
    }
    reader.begin();
    for (std::size_t at = wire::kMarkerSize; at < bytes.size(); ++at) {
        const std::size_t read = at + 1; // the frame's bytes up to this one
        switch (reader.push(bytes[at])) {
        case Step::NeedMore:
        case Step::LengthRead:
            continue;
        case Step::LengthTooLong:
            return std::nullopt;
        case Step::Complete:
        case Step::MissingEtx:
            return read;
        case Step::BadCrc: {
            // The reader stops at the CRC; the frame still has its end marker.
            const std::size_t size = read + wire::kMarkerSize;
            return size <= bytes.size() ? std::optional<std::size_t>(size) : std::nullopt;
        }
        }
    }
    return std::nullopt;
}

// The whole reply frames in bytes; bytes outside them are garbage.
std::vector<FoundFrame> replyFrames(std::span<const std::uint8_t> bytes) {
    std::vector<FoundFrame> frames;
    wire::FrameReader reader(wire::kReplyFieldCount);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (const auto size = frameAt(bytes.subspan(at), reader)) {
            frames.push_back({at, *size});
            at += *size;
        } else {
            ++at;
        }
    }
    return frames;
}

// The fields of a found frame.
std::uint8_t kindOf(std::span<const std::uint8_t> bytes, const FoundFrame &frame) {
    return bytes[frame.start + wire::reply_offset::kKind];
}
std::uint8_t tagOf(std::span<const std::uint8_t> bytes, const FoundFrame &frame) {
    return bytes[frame.start + wire::reply_offset::kTag];
}
std::uint8_t errorOf(std::span<const std::uint8_t> bytes, const FoundFrame &frame) {
    return bytes[frame.start + wire::reply_offset::kError];
}

// Gives the frame at frame.start the tag `tag`. A sound CRC is made sound for
// the new tag; a broken one stays broken by the same bits.
void retag(std::vector<std::uint8_t> &bytes, const FoundFrame &frame, std::uint8_t tag) {
    const std::size_t crcAt = frame.start + frame.size - wire::kTrailerSize;
    const std::size_t coveredAt = frame.start + wire::reply_offset::kTag; // all behind KIND
    const std::span<const std::uint8_t> covered{bytes.data() + coveredAt, crcAt - coveredAt};
    const auto crc = std::span(bytes).subspan(crcAt).first<wire::kCrcSize>();
    const std::uint16_t recorded = wire::readLe16(crc);
    const std::uint16_t before = wire::crc16(covered);
    bytes[frame.start + wire::reply_offset::kTag] = tag;
    wire::writeLe16(static_cast<std::uint16_t>(wire::crc16(covered) ^ before ^ recorded), crc);
}

std::string exchangeName(const RecordedExchange &exchange) {
    return "line " + std::to_string(exchange.lineNumber) + " of the trace (sequence " +
           std::to_string(exchange.sequence) + ", mode " + std::to_string(exchange.mode) + ")";
}

void report(const std::string &text) {
    std::fprintf(stderr, "printer-emulator: replay: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

ReplayResponder::ReplayResponder(RecordedTrace exchanges, double speed)
    : exchanges_(std::move(exchanges)),
      speed_(std::isfinite(speed) ? std::clamp(speed, kSlowestSpeed, kFastestSpeed) : 1.0) {}

void ReplayResponder::receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) {
    for (std::uint8_t byte : bytes) {
        const auto status = decoder_.push(byte);
        if (status == wire::RequestDecoder::Status::NeedMore) {
            continue;
        }
        ++tally_.requests;
        if (silent_) {
            ++tally_.silent;
            continue;
        }
        if (status == wire::RequestDecoder::Status::Malformed) {
            refuse(sink, "request " + std::to_string(tally_.requests) +
                             " is not a sound frame: answered NAK");
            continue;
        }
        answer(sink);
    }
}

void ReplayResponder::dropPartialRequest() {
    if (decoder_.inFrame()) {
        ++tally_.requests;
        ++tally_.cutOff;
    }
    decoder_.reset();
}

std::string ReplayResponder::requestName() const {
    return "request " + std::to_string(tally_.requests) + " (sequence " +
           std::to_string(decoder_.sequence()) + ", mode " + std::to_string(decoder_.mode()) +
           ", " + std::to_string(decoder_.params().size()) + " parameter bytes)";
}

bool ReplayResponder::matches(const RecordedExchange &exchange) const {
    const auto params = decoder_.params();
    return exchange.sequence == decoder_.sequence() && exchange.mode == decoder_.mode() &&
           std::equal(params.begin(), params.end(), exchange.params.begin(), exchange.params.end());
}

void ReplayResponder::answer(const ReplySink &sink) {
    if (next_ < exchanges_.size() && matches(exchanges_[next_])) {
        play(exchanges_[next_++], sink);
        return;
    }
    if (next_ >= exchanges_.size()) {
        refuse(sink, requestName() + " comes after the end of the trace: answered NAK");
        return;
    }
    const auto later =
        std::find_if(exchanges_.begin() + static_cast<std::ptrdiff_t>(next_) + 1, exchanges_.end(),
                     [this](const RecordedExchange &e) { return matches(e); });
    if (later == exchanges_.end()) {
        refuse(sink, requestName() + " does not match " + exchangeName(exchanges_[next_]) +
                         " nor any later one: answered NAK");
        return;
    }
    const auto skipped = static_cast<std::size_t>(later - exchanges_.begin()) - next_;
    ++mismatched_;
    report(requestName() + " does not match " + exchangeName(exchanges_[next_]) + ": played " +
           exchangeName(*later) + ", skipping " + std::to_string(skipped) + " exchange" +
           (skipped == 1 ? "" : "s"));
    next_ += skipped + 1;
    play(*later, sink);
}

void ReplayResponder::refuse(const ReplySink &sink, const std::string &why) {
    ++mismatched_;
    ++tally_.nak;
    report(why);
    std::array<std::uint8_t, wire::kMaxReplySize> reply{};
    sink({reply.data(), wire::encodeNak(decoder_.tag(), reply)}, decoder_.frameSize(), {});
}

void ReplayResponder::play(const RecordedExchange &exchange, const ReplySink &sink) {
    ++played_;
    liveTags_[exchange.tag] = decoder_.tag();

    // Every byte the library read, in order, with each recorded reply frame
    // given the tag of the live request it stands for.
    std::vector<std::uint8_t> bytes = exchange.bytes;
    count(exchange, bytes);
    for (const FoundFrame &frame : replyFrames(bytes)) {
        if (const auto live = liveTags_[tagOf(bytes, frame)]) {
            retag(bytes, frame, *live);
        }
    }

    if (exchange.result == KESTRANE_TRANSMIT_TIMEOUT || exchange.result == KESTRANE_IO_ERROR) {
        ++unplayable_;
        report(exchangeName(exchange) + " ended with result " + std::to_string(exchange.result) +
               ", which the far end of a line cannot bring about: only its bytes are sent");
    }

    // Each chunk is due at its recorded time after the request; the line
    // loop sends it then, and goes on reading meanwhile.
    // The times are bounded when read and the speed when given, so the wait
    // is a time the clock can reach; bounded here once more, for exchanges
    // made otherwise.
    std::size_t offset = 0;
    for (const RecordedChunk &chunk : exchange.received) {
        if (chunk.size > bytes.size() - offset) {
            break; // reads that claim more bytes than were recorded
        }
        const std::uint32_t recorded = std::min(chunk.ms, kMaxRecordedMs);
        const double delayMs =
            recorded > exchange.sentMs ? static_cast<double>(recorded - exchange.sentMs) : 0.0;
        sink({bytes.data() + offset, chunk.size}, offset == 0 ? decoder_.frameSize() : 0,
             std::chrono::duration_cast<Clock::duration>(
                 std::chrono::duration<double, std::milli>(delayMs / speed_)));
        offset += chunk.size;
    }
    if (next_ == exchanges_.size()) {
        report("the last exchange of the trace played (" + exchangeName(exchange) + ")");
    }
}

// The tally counts a played exchange by its recorded result.
void ReplayResponder::count(const RecordedExchange &exchange, std::span<const std::uint8_t> bytes) {
    const auto frames = replyFrames(bytes);
    const std::size_t garbage = frames.empty() ? bytes.size() : frames.front().start;
    if (garbage > 0 && !frames.empty()) {
        ++tally_.garbage;
        tally_.garbageBytes += garbage;
    }
    // The recorded reply to the exchange's own request, a sound ACK frame.
    const auto ownAck = [&](const FoundFrame &frame) {
        return tagOf(bytes, frame) == exchange.tag && kindOf(bytes, frame) == wire::kAck;
    };
    switch (exchange.result) {
    case KESTRANE_OK:
        ++tally_.clean;
        return;
    case KESTRANE_WRONG_ANSWER:
        ++tally_.broken;
        // A refusal whose frame broke on the way: its ERR is still there.
        for (const FoundFrame &frame : frames) {
            if (ownAck(frame) && errorOf(bytes, frame) != wire::kNoPrinterError) {
                ++tally_.brokenRefusals;
                break;
            }
        }
        return;
    case KESTRANE_NAK:
        ++tally_.nak;
        return;
    case KESTRANE_PRINTER_ERROR:
        for (const FoundFrame &frame : frames) {
            if (ownAck(frame)) {
                ++tally_.refused[errorOf(bytes, frame)];
                return;
            }
        }
        ++tally_.refused[0];
        return;
    default:
        // A receive time-out, and what a far end cannot cause (a transmit
        // time-out, a failed line).
        ++tally_.silent;
        return;
    }
}

std::string ReplayResponder::summary() const {
    const std::uint64_t left = exchanges_.size() - std::min(next_, exchanges_.size());
    return "replay: requests=" + std::to_string(tally_.requests) +
           " played=" + std::to_string(played_) + " mismatched=" + std::to_string(mismatched_) +
           " unplayable=" + std::to_string(unplayable_) + " left=" + std::to_string(left);
}

std::optional<ReplayResponder> loadReplay(const std::string &path, double speed) {
    std::string error;
    auto exchanges = readTrace(path, error);
    if (!exchanges) {
        std::fprintf(stderr, "printer-emulator: --replay %s\n", error.c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "printer-emulator: replay: %zu exchanges from %s\n", exchanges->size(),
                 path.c_str());
    return ReplayResponder(std::move(*exchanges), speed);
}

} // namespace emulator
