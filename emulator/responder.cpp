#include "emulator/responder.h"

#include <array>

namespace emulator {

Responder::Responder(PrinterModel &model, FaultOptions faults)
    : model_(model), faults_(std::move(faults)), random_(faults_.seed) {}

void Responder::receive(std::span<const std::uint8_t> bytes, const ReplySink &sink) {
    for (std::uint8_t byte : bytes) {
        const auto status = decoder_.push(byte);
        if (status == RequestDecoder::Status::NeedMore)
            continue;
        if (faults_.silent)
            continue;
        std::array<std::uint8_t, wire::kMaxReplySize> reply{};
        if (status == RequestDecoder::Status::Malformed) {
            sink({reply.data(), wire::encodeNak(decoder_.tag(), reply)}, decoder_.frameSize());
            continue;
        }
        answer(sink);
    }
}

void Responder::answer(const ReplySink &sink) {
    std::array<std::uint8_t, wire::kMaxReplySize> reply{};
    const double draw = share_(random_);
    if (draw < faults_.nakRate) {
        sink({reply.data(), wire::encodeNak(decoder_.tag(), reply)}, decoder_.frameSize());
        return;
    }
    if (draw < faults_.nakRate + faults_.silentRate)
        return;
    const bool corrupt = draw < faults_.nakRate + faults_.silentRate + faults_.corruptRate;

    std::size_t length = 0;
    if (const auto failure = faults_.failures.find(decoder_.sequence());
        failure != faults_.failures.end()) {
        length = wire::encodeReply(wire::kAck, decoder_.tag(),
                                   static_cast<std::uint8_t>(failure->second), {}, reply);
    } else {
        const PrinterReply answer =
            model_.handle(decoder_.sequence(), decoder_.mode(), decoder_.params());
        length = wire::encodeReply(wire::kAck, decoder_.tag(), answer.printerError, answer.bytes(),
                                   reply);
    }
    if (corrupt) {
        // Break one of the last three bytes (CRC low, CRC high, ETX): the
        // frame keeps its length and is always recognisably wrong.
        const std::size_t which = std::uniform_int_distribution<std::size_t>(1, 3)(random_);
        reply[length - which] ^= 0x5A;
    }
    sink({reply.data(), length}, decoder_.frameSize());
}

} // namespace emulator
