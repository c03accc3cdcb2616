#include "exchange.h"

#include "echo_watch.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "printer/errors.h"
#include "system_error.h"
#include "text/polish_count.h"
#include "wire/frame.h"
#include "wire/reply_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

// One exchange is four steps, each below under its own name:
//   1. dropStaleInput: nothing already on the line can be taken for the reply;
//   2. sendRequest: the frame goes out whole within the transmit time-out;
//   3. receiveReply: bytes are decoded until a sound reply with this
//      request's tag, a malformed frame, or the end of the receive time-out;
//      the request itself coming back (a line that echoes) is passed over;
//   4. judgeReply: a sound reply of ours is, checked in this order, a NAK,
//      a printer error, an answer of the wrong length, or the answer.
// The texts of the outcomes are made by the functions named after them.
namespace kestrane {
namespace {

using wire::ReplyDecoder;

// The outcomes, each with its text.

std::string sequenceName(const SequenceRequest &r) {
    return "sekwencja " + std::to_string(r.sequence) + " (tryb " + std::to_string(r.mode) + ")";
}

std::string faultText(ReplyDecoder::Fault fault) {
    switch (fault) {
    case ReplyDecoder::Fault::LengthTooLong:
        return "odpowiedź dłuższa niż " + polish::countOf(wire::kMaxPayload, polish::kBytes);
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

ExchangeOutcome lineFailure(const std::string &portLabel, const SequenceRequest &r, int error) {
    return {KESTRANE_IO_ERROR, "Błąd linii na porcie " + portLabel + ", " + sequenceName(r) + ": " +
                                   systemErrorText(error)};
}

ExchangeOutcome transmitTimeout(const SequenceRequest &r, const Timeouts &timeouts,
                                const std::string &portLabel, std::size_t sent,
                                std::size_t frameLength) {
    return {KESTRANE_TRANSMIT_TIMEOUT,
            "Przekroczony czas nadawania (" + std::to_string(timeouts.transmitSeconds) +
                " s): " + sequenceName(r) + ", port " + portLabel + ", wysłano " +
                std::to_string(sent) + " z " + std::to_string(frameLength) + " bajtów"};
}

ExchangeOutcome receiveTimeout(const SequenceRequest &r, const Timeouts &timeouts,
                               const std::string &portLabel) {
    return {KESTRANE_RECEIVE_TIMEOUT, "Przekroczony czas oczekiwania na odpowiedź (" +
                                          std::to_string(timeouts.receiveSeconds) +
                                          " s): " + sequenceName(r) + ", port " + portLabel};
}

// The request came back whole and nothing answered it: the line echoes what
// it sends, which points at the cable, not at the printer. Said first, so
// that a long port name cannot cut it off the 255 characters.
ExchangeOutcome echoedWithoutReply(const SequenceRequest &r, const Timeouts &timeouts,
                                   const std::string &portLabel) {
    return {KESTRANE_RECEIVE_TIMEOUT,
            "Linia odsyła wysłane żądanie (echo), a drukarka nie odpowiedziała w czasie (" +
                std::to_string(timeouts.receiveSeconds) +
                " s): sprawdź kabel (TX połączony z RX?); " + sequenceName(r) + ", port " +
                portLabel};
}

ExchangeOutcome malformedReply(const SequenceRequest &r, ReplyDecoder::Fault fault) {
    return {KESTRANE_WRONG_ANSWER,
            "Niepoprawna odpowiedź drukarki: " + faultText(fault) + ", " + sequenceName(r)};
}

ExchangeOutcome nakReceived(const SequenceRequest &r) {
    return {KESTRANE_NAK, "Drukarka odpowiedziała NAK: " + sequenceName(r)};
}

ExchangeOutcome printerRefused(const SequenceRequest &r, int number) {
    const auto meaning = printer::printerErrorMeaning(number);
    return {KESTRANE_PRINTER_ERROR,
            "Drukarka odrzuciła sekwencję " + std::to_string(r.sequence) + " (tryb " +
                std::to_string(r.mode) + "): błąd drukarki nr " + std::to_string(number) + " (" +
                (meaning.empty() ? std::string("nieznany błąd") : std::string(meaning)) + ")"};
}

ExchangeOutcome answerOfWrongLength(const SequenceRequest &r, std::size_t got,
                                    std::size_t expected) {
    return {KESTRANE_WRONG_ANSWER,
            "Niepoprawna odpowiedź drukarki: " +
                polish::countOf(static_cast<std::int64_t>(got), polish::kBytes) +
                " danych zamiast " + std::to_string(expected) + ", " + sequenceName(r)};
}

// The steps (judgeReply ahead of receiveReply, which uses it).

// Step 1. Whatever an earlier, timed-out exchange left on the line is not ours.
void dropStaleInput(SerialPort &port) {
    port.discardInput();
}

// Step 2. Nothing when the whole frame went out; otherwise the outcome.
std::optional<ExchangeOutcome> sendRequest(SerialPort &port, const SequenceRequest &request,
                                           std::span<const std::uint8_t> frame,
                                           const Timeouts &timeouts, Clock::time_point started,
                                           const std::string &portLabel) {
    const auto sendDeadline = started + std::chrono::seconds(timeouts.transmitSeconds);
    const IoResult sent = port.writeAll(frame, sendDeadline);
    switch (sent.status) {
    case IoStatus::Ok:
        return std::nullopt;
    case IoStatus::TimedOut:
        // The rest of this frame must not reach the printer ahead of the next.
        port.discardOutput();
        return transmitTimeout(request, timeouts, portLabel, sent.count, frame.size());
    case IoStatus::Failed:
        break;
    }
    return lineFailure(portLabel, request, sent.systemError);
}

// Step 4. The verdict on a sound reply that carries this request's tag; on
// success its data go to the front of answer.
ExchangeOutcome judgeReply(const ReplyDecoder &reply, const SequenceRequest &request,
                           std::span<std::uint8_t, KESTRANE_BLOCK_SIZE> answer) {
    if (reply.kind() == wire::kNak) {
        return nakReceived(request);
    }
    if (reply.printerError() != wire::kNoPrinterError) {
        return printerRefused(request, reply.printerError());
    }
    const auto data = reply.data();
    // A sequence whose answer has a fixed length gets exactly that or
    // nothing: a status answer without its status byte is no status.
    const printer::AnswerFormat *fixed = printer::fixedAnswer(request.sequence, request.mode);
    if (fixed != nullptr && data.size() != fixed->dataLength) {
        return answerOfWrongLength(request, data.size(), fixed->dataLength);
    }
    std::copy_n(data.begin(), std::min(data.size(), answer.size()), answer.begin());
    return {KESTRANE_OK, {}};
}

// Step 3. Reads and decodes until the reply is judged or the time is up.
ExchangeOutcome receiveReply(SerialPort &port, const SequenceRequest &request,
                             std::span<const std::uint8_t> frame, const Timeouts &timeouts,
                             std::span<std::uint8_t, KESTRANE_BLOCK_SIZE> answer,
                             const std::string &portLabel) {
    const auto replyDeadline = Clock::now() + std::chrono::seconds(timeouts.receiveSeconds);
    ReplyDecoder decoder;
    EchoWatch echo(frame);
    std::optional<ExchangeOutcome> outcome;
    const auto decode = [&](std::uint8_t byte) {
        const auto status = decoder.push(byte);
        if (status == ReplyDecoder::Status::Malformed) {
            outcome = malformedReply(request, decoder.fault());
        } else if (status == ReplyDecoder::Status::Complete && decoder.tag() == request.tag) {
            // A sound reply with another tag answers an earlier request that
            // timed out: decoding goes on past it.
            outcome = judgeReply(decoder, request, answer);
        }
        return outcome.has_value();
    };
    const auto timedOut = [&] {
        return echo.seen() ? echoedWithoutReply(request, timeouts, portLabel)
                           : receiveTimeout(request, timeouts, portLabel);
    };
    std::array<std::uint8_t, wire::kMaxReplySize> chunk{};
    for (bool first = true;; first = false) {
        // Bytes that keep arriving (noise, replies to other requests, a line
        // faster than this reader) must not carry the wait past its end; the
        // first read still takes what has arrived, even with no time left.
        if (!first && Clock::now() >= replyDeadline) {
            return timedOut();
        }
        const IoResult got = port.readSome(chunk, replyDeadline);
        if (got.status == IoStatus::TimedOut) {
            return timedOut();
        }
        if (got.status == IoStatus::Failed) {
            return lineFailure(portLabel, request, got.systemError);
        }
        for (std::size_t i = 0; i < got.count; ++i) {
            if (echo.take(chunk[i], decoder, decode)) {
                return std::move(*outcome);
            }
        }
    }
}

} // namespace

ExchangeOutcome exchangeSequence(SerialPort &port, const SequenceRequest &request,
                                 const Timeouts &timeouts, Clock::time_point started,
                                 std::span<std::uint8_t, KESTRANE_BLOCK_SIZE> answer,
                                 const std::string &portLabel) {
    dropStaleInput(port);
    std::array<std::uint8_t, wire::kMaxRequestSize> frame{};
    const std::span<const std::uint8_t> sent(
        frame.data(),
        wire::encodeRequest(request.tag, request.sequence, request.mode, request.params, frame));
    if (auto failed = sendRequest(port, request, sent, timeouts, started, portLabel)) {
        return std::move(*failed);
    }
    return receiveReply(port, request, sent, timeouts, answer, portLabel);
}

} // namespace kestrane
