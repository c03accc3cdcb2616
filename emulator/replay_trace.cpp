#include "emulator/replay_trace.h"

#include "protocol/request_decoder.h"
#include "protocol/trace_format.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace emulator {
namespace {

bool parseNumber(std::string_view text, long long &value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc{} && end == text.data() + text.size();
}

// "12:0601...,15:03" into chunks; "-" is none.
bool parseReceived(std::string_view text, std::vector<RecordedChunk> &chunks) {
    if (text == trace_format::kNone) {
        return true;
    }
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view chunk = text.substr(0, comma);
        const std::size_t colon = chunk.find(':');
        RecordedChunk parsed;
        if (colon == std::string_view::npos || !parseNumber(chunk.substr(0, colon), parsed.ms)) {
            return false;
        }
        auto bytes = trace_format::fromHex(chunk.substr(colon + 1));
        if (!bytes || bytes->empty()) {
            return false;
        }
        parsed.bytes = std::move(*bytes);
        chunks.push_back(std::move(parsed));
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return true;
}

// Fills exchange from an exchange line; false when a field is missing or bad.
// A line without a request leaves exchange.params empty and tag 0 and is
// told apart by hasRequest.
bool parseExchange(const trace_format::EventLine &line, RecordedExchange &exchange,
                   bool &hasRequest) {
    const auto request = line.field("request");
    const auto sent = line.field("sent");
    const auto received = line.field("received");
    const auto result = line.field("result");
    long long number = 0;
    if (!request || !sent || !received || !result || !parseNumber(*result, number)) {
        return false;
    }
    exchange.result = static_cast<int>(number);
    hasRequest = *request != trace_format::kNone;
    if (!hasRequest) {
        return true;
    }
    const auto frame = trace_format::fromHex(*request);
    if (!frame || !parseNumber(*sent, exchange.sentMs)) {
        return false;
    }
    // The frame as the library sent it: decoded as the printer decodes it.
    wire::RequestDecoder decoder;
    auto status = wire::RequestDecoder::Status::NeedMore;
    for (std::size_t i = 0; i < frame->size(); ++i) {
        status = decoder.push((*frame)[i]);
        if (status != wire::RequestDecoder::Status::NeedMore && i + 1 != frame->size()) {
            return false;
        }
    }
    if (status != wire::RequestDecoder::Status::Complete) {
        return false;
    }
    exchange.tag = decoder.tag();
    exchange.sequence = decoder.sequence();
    exchange.mode = decoder.mode();
    exchange.params.assign(decoder.params().begin(), decoder.params().end());
    return parseReceived(*received, exchange.received);
}

} // namespace

std::optional<std::vector<RecordedExchange>> readTrace(const std::string &path,
                                                       std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string header =
        std::string(trace_format::kMagic) + " " + std::to_string(trace_format::kVersion);
    std::string text;
    if (!std::getline(file, text) || (text != header && text != header + "\r")) {
        error = path + ": not a trace of format \"" + header + "\" (its first line differs)";
        return std::nullopt;
    }
    std::vector<RecordedExchange> exchanges;
    int lineNumber = 1;
    while (std::getline(file, text)) {
        ++lineNumber;
        if (text.empty() || text == "\r") {
            continue;
        }
        const auto line = trace_format::parseEventLine(text);
        if (!line) {
            error = path + ":" + std::to_string(lineNumber) + ": not a line of the trace";
            return std::nullopt;
        }
        if (line->event != trace_format::kExchange) {
            continue;
        }
        RecordedExchange exchange;
        exchange.lineNumber = lineNumber;
        bool hasRequest = false;
        if (!parseExchange(*line, exchange, hasRequest)) {
            error = path + ":" + std::to_string(lineNumber) + ": a broken exchange line";
            return std::nullopt;
        }
        if (hasRequest) {
            exchanges.push_back(std::move(exchange));
        }
    }
    return exchanges;
}

} // namespace emulator
