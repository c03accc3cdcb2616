#include "kestrane/src/exchange.h"

#include "kestrane/include/kestrane.h"
#include "kestrane/src/reply_decoder.h"
#include "kestrane/src/system_error.h"
#include "protocol/printer_commands.h"
#include "protocol/printer_errors.h"
#include "protocol/wire.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kestrane {
namespace {

std::string sequenceName(const SequenceRequest &r) {
    return "sekwencja " + std::to_string(r.sequence) + " (tryb " + std::to_string(r.mode) + ")";
}

std::string faultText(ReplyDecoder::Fault fault) {
    switch (fault) {
    case ReplyDecoder::Fault::LengthTooLong:
        return "odpowiedź dłuższa niż 256 bajtów";
    case ReplyDecoder::Fault::NakWithContent:
        return "NAK z danymi";
    case ReplyDecoder::Fault::BadCrc:
        return "błędna suma kontrolna";
    case ReplyDecoder::Fault::MissingEtx:
        return "brak znaku końca ramki";
    case ReplyDecoder::Fault::None:
        break;
    }
    return "błędna ramka";
}

ExchangeOutcome ioFailure(const std::string &portLabel, const SequenceRequest &r, int error) {
    return {KESTRANE_IO_ERROR, "Błąd linii na porcie " + portLabel + ", " + sequenceName(r) + ": " +
                                   systemErrorText(error)};
}

} // namespace

ExchangeOutcome exchangeSequence(SerialPort &port, const SequenceRequest &request,
                                 const Timeouts &timeouts,
                                 std::span<std::uint8_t, KESTRANE_BLOCK_SIZE> answer,
                                 const std::string &portLabel) {
    // Whatever an earlier, timed-out exchange left on the line is not ours.
    port.discardInput();

    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const std::size_t frameLength =
        wire::encodeRequest(request.tag, request.sequence, request.mode, request.params, frame);

    const auto sendDeadline = Clock::now() + std::chrono::seconds(timeouts.transmitSeconds);
    const IoResult sent = port.writeAll({frame.data(), frameLength}, sendDeadline);
    if (sent.status == IoStatus::TimedOut) {
        // The rest of this frame must not reach the printer ahead of the next.
        port.discardOutput();
        return {KESTRANE_TRANSMIT_TIMEOUT,
                "Przekroczony czas nadawania (" + std::to_string(timeouts.transmitSeconds) +
                    " s): " + sequenceName(request) + ", port " + portLabel + ", wysłano " +
                    std::to_string(sent.count) + " z " + std::to_string(frameLength) + " bajtów"};
    }
    if (sent.status == IoStatus::Failed) {
        return ioFailure(portLabel, request, sent.systemError);
    }

    const auto replyDeadline = Clock::now() + std::chrono::seconds(timeouts.receiveSeconds);
    ReplyDecoder decoder;
    std::array<std::uint8_t, wire::kMaxReplySize> chunk{};
    const auto receiveTimeout = [&]() -> ExchangeOutcome {
        return {KESTRANE_RECEIVE_TIMEOUT, "Przekroczony czas oczekiwania na odpowiedź (" +
                                              std::to_string(timeouts.receiveSeconds) + " s): " +
                                              sequenceName(request) + ", port " + portLabel};
    };
    for (bool first = true;; first = false) {
        // Bytes that keep arriving (noise, replies to other requests, a line
        // faster than this reader) must not carry the wait past its end; the
        // first read still takes what has arrived, even with no time left.
        if (!first && Clock::now() >= replyDeadline) {
            return receiveTimeout();
        }
        const IoResult got = port.readSome(chunk, replyDeadline);
        if (got.status == IoStatus::TimedOut) {
            return receiveTimeout();
        }
        if (got.status == IoStatus::Failed) {
            return ioFailure(portLabel, request, got.systemError);
        }

        for (std::size_t i = 0; i < got.count; ++i) {
            const auto status = decoder.push(chunk[i]);
            if (status == ReplyDecoder::Status::Malformed) {
                return {KESTRANE_WRONG_ANSWER,
                        "Niepoprawna odpowiedź drukarki: " + faultText(decoder.fault()) + ", " +
                            sequenceName(request)};
            }
            if (status != ReplyDecoder::Status::Complete) {
                continue;
            }
            // A whole, sound reply to an earlier request that timed out: skip it.
            if (decoder.tag() != request.tag) {
                continue;
            }
            if (decoder.kind() == wire::kNak) {
                return {KESTRANE_NAK, "Drukarka odpowiedziała NAK: " + sequenceName(request)};
            }
            if (decoder.printerError() != wire::kNoPrinterError) {
                const int number = decoder.printerError();
                const auto meaning = printer::printerErrorMeaning(number);
                return {
                    KESTRANE_PRINTER_ERROR,
                    "Drukarka odrzuciła sekwencję " + std::to_string(request.sequence) + " (tryb " +
                        std::to_string(request.mode) + "): błąd drukarki nr " +
                        std::to_string(number) + " (" +
                        (meaning.empty() ? std::string("nieznany błąd") : std::string(meaning)) +
                        ")"};
            }
            const auto data = decoder.data();
            // A sequence whose answer has a fixed length gets exactly that or
            // nothing: a status answer without its status byte is no status.
            const printer::AnswerFormat *fixed =
                printer::fixedAnswer(request.sequence, request.mode);
            if (fixed != nullptr && data.size() != fixed->dataLength) {
                return {KESTRANE_WRONG_ANSWER,
                        "Niepoprawna odpowiedź drukarki: " + std::to_string(data.size()) +
                            " bajtów danych zamiast " + std::to_string(fixed->dataLength) + ", " +
                            sequenceName(request)};
            }
            std::copy_n(data.begin(), std::min(data.size(), answer.size()), answer.begin());
            return {KESTRANE_OK, {}};
        }
    }
}

} // namespace kestrane
