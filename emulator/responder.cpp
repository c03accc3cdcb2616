/*
 * Decodes request bytes into frames and answers each from the printer model, with faults mixed in
 * at random. Every reply goes through send, which queues a count for it and hands its bytes to the
 * sink. The caller then reports each reply as written or unwritten, in the order they were handed
 * over, and only then does it enter the tally. Silent and cut-off requests bring no reply, so they
 * are tallied at once.
 */
#include "emulator/responder.h"

#include <algorithm>
#include <array>

namespace emulator {

Responder::Responder(PrinterModel &model, FaultOptions faults)
    : model_(model), faults_(std::move(faults)), random_(faults_.seed) {}

// The running generator is not seeded again, so the stored seed stays the one it was started with.
void Responder::setFaults(const FaultOptions &faults) {
    const std::uint32_t seed = faults_.seed;
    faults_ = faults;
    faults_.seed = seed;
}

// The decoder keeps its state between calls: a request may arrive in pieces, and one call may
// finish several.
void Responder::receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) {
    for (std::uint8_t byte : bytes) {
        const auto status = decoder_.push(byte);
        // A far end that sends a new request has stopped waiting for the
        // replies still queued: the bench counted each as a receive time-out.
        if (status != wire::RequestDecoder::Status::NeedMore || decoder_.inFrame()) {
            // Replies numbered below this count as late. With three handed over (0 to 2), the mark
            // becomes 3, and the reply to the new request, numbered 3, is not late.
            overtakenBelow_ = repliesHanded_;
        }
        if (status == wire::RequestDecoder::Status::NeedMore) {
            continue;
        }
        // send sets this only when it adds garbage, so a value from the request before would
        // otherwise reach the watcher.
        lastGarbageBytes_ = 0;
        Exchange exchange;
        replyLater_ = {};
        if (status == wire::RequestDecoder::Status::Complete && requestWatch_) {
            replyLater_ = requestWatch_(decoder_.sequence());
        }
        if (status == wire::RequestDecoder::Status::Complete) {
            exchange.sound = true;
            exchange.sequence = decoder_.sequence();
            exchange.mode = decoder_.mode();
            exchange.paramLength = decoder_.params().size();
        }
        // Silence comes before the soundness check, so a malformed request goes unanswered too.
        if (faults_.silent) {
            ++tally_.requests;
            ++tally_.silent;
            exchange.outcome = Exchange::Outcome::Silent;
        } else if (status == wire::RequestDecoder::Status::Malformed) {
            std::array<std::uint8_t, wire::kMaxReplySize> reply{};
            send(sink, {reply.data(), wire::encodeNak(decoder_.tag(), reply)},
                 {ReplyCount::Kind::Nak});
            exchange.outcome = Exchange::Outcome::Malformed;
        } else {
            answer(sink, exchange);
        }
        if (exchangeWatch_) {
            exchange.garbageBytes = lastGarbageBytes_;
            exchangeWatch_(exchange);
        }
    }
}

void Responder::answer(const ReplySink &sink, Exchange &exchange) {
    std::array<std::uint8_t, wire::kMaxReplySize> reply{};
    // One draw decides among the three faults, whose rates lie end to end. With rates 0.1 for NAK,
    // 0.2 for silent and 0.3 for corrupt, 0.05 gives a NAK, 0.25 silence, 0.5 a broken reply and
    // 0.7 a normal one.
    const double draw = share_(random_);
    if (draw < faults_.nakRate) {
        send(sink, {reply.data(), wire::encodeNak(decoder_.tag(), reply)}, {ReplyCount::Kind::Nak});
        exchange.outcome = Exchange::Outcome::Nak;
        return;
    }
    if (draw < faults_.nakRate + faults_.silentRate) {
        ++tally_.requests;
        ++tally_.silent;
        exchange.outcome = Exchange::Outcome::Silent;
        return;
    }
    const bool corrupt = draw < faults_.nakRate + faults_.silentRate + faults_.corruptRate;

    std::size_t length = 0;
    std::uint8_t printerError = wire::kNoPrinterError;
    // Kept in the responder: the watcher sees its data after this returns.
    PrinterReply &answer = lastAnswer_;
    // Cleared first, because a configured failure never asks the model and must not show the data
    // of an earlier answer.
    answer = PrinterReply{};
    if (const auto failure = faults_.failures.find(decoder_.sequence());
        failure != faults_.failures.end()) {
        printerError = static_cast<std::uint8_t>(failure->second);
        length = wire::encodeReply(wire::kAck, decoder_.tag(), printerError, {}, reply);
    } else {
        answer = model_.handle(decoder_.sequence(), decoder_.mode(), decoder_.params());
        printerError = answer.printerError;
        length = wire::encodeReply(wire::kAck, decoder_.tag(), answer.printerError, answer.bytes(),
                                   reply);
    }
    ReplyCount count{ReplyCount::Kind::Clean, printerError};
    if (corrupt) {
        // Break one of the last three bytes (CRC low, CRC high, ETX): the
        // frame keeps its length and is always recognisably wrong.
        const std::size_t which = std::uniform_int_distribution<std::size_t>(1, 3)(random_);
        // Counted from the end: 1 is ETX, 3 is CRC low, so a 10-byte reply with 3 drawn changes
        // reply[7]. XOR with a nonzero value always alters the byte.
        reply[length - which] ^= 0x5A;
        count.kind = ReplyCount::Kind::Broken;
        exchange.outcome = Exchange::Outcome::Broken;
    } else if (printerError != wire::kNoPrinterError) {
        count.kind = ReplyCount::Kind::Refused;
        exchange.outcome = Exchange::Outcome::Refused;
    } else {
        exchange.outcome = Exchange::Outcome::Clean;
    }
    // Set for a broken reply as well, whose outcome hides that it was also a refusal.
    exchange.printerError = printerError;
    exchange.data = answer.bytes();
    send(sink, {reply.data(), length}, count);
}

void Responder::countWritten(const ReplyCount &count) {
    switch (count.kind) {
    case ReplyCount::Kind::Clean:
        ++tally_.clean;
        break;
    case ReplyCount::Kind::Nak:
        ++tally_.nak;
        break;
    case ReplyCount::Kind::Broken:
        ++tally_.broken;
        if (count.printerError != wire::kNoPrinterError) {
            ++tally_.brokenRefusals;
        }
        break;
    case ReplyCount::Kind::Refused:
        ++tally_.refused[count.printerError];
        break;
    }
}

// Settles the oldest outstanding reply. A late one is counted as late instead of by its kind, but
// its garbage is counted either way.
void Responder::replyWritten() {
    if (outstanding_.empty()) {
        return;
    }
    const ReplyCount count = outstanding_.front();
    outstanding_.pop_front();
    ++tally_.requests;
    if (count.number < overtakenBelow_) {
        ++tally_.late;
    } else {
        countWritten(count);
    }
    if (count.garbageBytes > 0) {
        ++tally_.garbage;
        tally_.garbageBytes += count.garbageBytes;
    }
}

// The kind and garbage of a reply that never went out whole are dropped with its count.
void Responder::replyUnwritten() {
    if (outstanding_.empty()) {
        return;
    }
    outstanding_.pop_front();
    ++tally_.requests;
    ++tally_.unwritten;
}

void Responder::dropPartialRequest() {
    if (decoder_.inFrame()) {
        ++tally_.requests;
        ++tally_.cutOff;
    }
    decoder_.reset();
}

void Responder::send(const ReplySink &sink, std::span<const std::uint8_t> reply, ReplyCount count) {
    count.number = repliesHanded_++;
    if (faults_.garbageRate <= 0 || share_(random_) >= faults_.garbageRate) {
        // Queued before the sink runs, so that a sink reporting the reply at once finds its count.
        // The bytes lie in a caller's local buffer, so the sink must use or copy them before it
        // returns.
        outstanding_.push_back(count);
        sink(reply, decoder_.frameSize(), replyLater_);
        return;
    }
    // Garbage never holds ACK or NAK: either byte starts a reply, and a reader
    // cannot tell it from the real one, so the reply behind it would be lost
    // in a way this tally could not foresee. Any other byte is skipped by a
    // reader that is waiting for a reply.
    std::array<std::uint8_t, kMaxGarbageBytes + wire::kMaxReplySize> line{};
    const std::size_t garbage =
        std::uniform_int_distribution<std::size_t>(1, kMaxGarbageBytes)(random_);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (std::size_t i = 0; i < garbage; ++i) {
        // Starts as ACK so that the loop draws at least once.
        std::uint8_t byte = wire::kAck;
        while (byte == wire::kAck || byte == wire::kNak) {
            byte = static_cast<std::uint8_t>(anyByte(random_));
        }
        line[i] = byte;
    }
    std::copy(reply.begin(), reply.end(), line.begin() + static_cast<std::ptrdiff_t>(garbage));
    count.garbageBytes = garbage;
    lastGarbageBytes_ = garbage;
    outstanding_.push_back(count);
    sink({line.data(), garbage + reply.size()}, decoder_.frameSize(), replyLater_);
}

} // namespace emulator
