#include "emulator/replay_trace.h"

#include "replay_file.h"
#include "system_error_text.h"
#include "text/hex_text.h"
#include "text/whole_number.h"
#include "trace_format/trace_format.h"
#include "wire/request_decoder.h"

#include <algorithm>
#include <functional>

namespace emulator {
namespace {

// Why a line was refused.
enum class Refusal { None, Broken, TimeOutOfBounds };

// A recorded time: 0 to kMaxRecordedMs.
Refusal parseTime(std::string_view text, std::uint32_t &ms) {
    const auto value = whole_number::parse<long long>(text);
    if (!value) {
        return Refusal::Broken;
    }
    if (*value < 0 || *value > kMaxRecordedMs) {
        return Refusal::TimeOutOfBounds;
    }
    ms = static_cast<std::uint32_t>(*value);
    return Refusal::None;
}

// "12:0601...,15:03" into the exchange's reads and bytes; "-" is none. The
// vectors are sized once, so that they hold no more than the line says.
Refusal parseReceived(std::string_view text, RecordedExchange &exchange) {
    if (text == trace_format::kNone) {
        return Refusal::None;
    }
    const auto reads = std::count(text.begin(), text.end(), trace_format::kReadSeparator) + 1;
    exchange.received.reserve(static_cast<std::size_t>(reads));
    exchange.bytes.reserve(text.size() / hex_text::kDigitsPerByte);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(trace_format::kReadSeparator), text.size());
        const std::string_view chunk = text.substr(0, end);
        const std::size_t mark = chunk.find(trace_format::kReadTimeMark);
        RecordedChunk parsed;
        if (mark == std::string_view::npos) {
            return Refusal::Broken;
        }
        if (const Refusal refusal = parseTime(chunk.substr(0, mark), parsed.ms);
            refusal != Refusal::None) {
            return refusal;
        }
        const auto bytes = hex_text::fromHex(chunk.substr(mark + 1));
        if (!bytes || bytes->empty()) {
            return Refusal::Broken;
        }
        parsed.size = static_cast<std::uint32_t>(bytes->size());
        exchange.bytes.insert(exchange.bytes.end(), bytes->begin(), bytes->end());
        exchange.received.push_back(parsed);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    exchange.bytes.shrink_to_fit();
    return Refusal::None;
}

// The bytes a flood brought beyond what the library keeps of an exchange:
// read by it, left out of received after its first leftOutAfter bytes. They
// are not played (nobody knows them); the bytes around them are, at their
// times. Absent, nothing was left out.
Refusal parseLeftOut(const trace_format::EventLine &line, const RecordedExchange &exchange) {
    const auto leftOut = line.field(trace_format::field::kLeftOut);
    const auto after = line.field(trace_format::field::kLeftOutAfter);
    if (!leftOut && !after) {
        return Refusal::None;
    }
    const auto count = leftOut ? whole_number::parse<long long>(*leftOut) : std::nullopt;
    const auto position = after ? whole_number::parse<long long>(*after) : std::nullopt;
    if (!count || !position || *count <= 0 || *position < 0 ||
        static_cast<unsigned long long>(*position) > exchange.bytes.size()) {
        return Refusal::Broken;
    }
    return Refusal::None;
}

// Fills exchange from an exchange line. A line without a request leaves
// exchange.params empty and tag 0 and is told apart by hasRequest.
Refusal parseExchange(const trace_format::EventLine &line, RecordedExchange &exchange,
                      bool &hasRequest) {
    const auto request = line.field(trace_format::field::kRequest);
    const auto sent = line.field(trace_format::field::kSent);
    const auto received = line.field(trace_format::field::kReceived);
    const auto result = line.field(trace_format::field::kResult);
    if (!request || !sent || !received || !result) {
        return Refusal::Broken;
    }
    const long long number = whole_number::parse<long long>(*result).value_or(-1);
    if (number < 0 || number > kMaxRecordedResult) {
        return Refusal::Broken;
    }
    exchange.result = static_cast<int>(number);
    hasRequest = *request != trace_format::kNone;
    if (!hasRequest) {
        return Refusal::None;
    }
    const auto frame = hex_text::fromHex(*request);
    if (!frame) {
        return Refusal::Broken;
    }
    if (const Refusal refusal = parseTime(*sent, exchange.sentMs); refusal != Refusal::None) {
        return refusal;
    }
    // The frame as the library sent it: decoded as the printer decodes it.
    wire::RequestDecoder decoder;
    auto status = wire::RequestDecoder::Status::NeedMore;
    for (std::size_t i = 0; i < frame->size(); ++i) {
        status = decoder.push((*frame)[i]);
        if (status != wire::RequestDecoder::Status::NeedMore && i + 1 != frame->size()) {
            return Refusal::Broken;
        }
    }
    if (status != wire::RequestDecoder::Status::Complete) {
        return Refusal::Broken;
    }
    exchange.tag = decoder.tag();
    exchange.sequence = decoder.sequence();
    exchange.mode = decoder.mode();
    exchange.params.assign(decoder.params().begin(), decoder.params().end());
    if (const Refusal refusal = parseReceived(*received, exchange); refusal != Refusal::None) {
        return refusal;
    }
    return parseLeftOut(line, exchange);
}

// What a source of lines gave.
enum class LineRead { Line, End, TooLong, Failed };

// Gives the next line (without its '\n') of at most limit bytes; a longer
// one is TooLong as soon as it is known to be.
using NextLine = std::function<LineRead(std::string &line, std::size_t limit)>;

std::optional<RecordedTrace> parseLines(const NextLine &next, const std::string &name,
                                        std::string &error) {
    const std::string header =
        std::string(trace_format::kMagic) + " " + std::to_string(trace_format::kVersion);
    std::string text;
    // The first line is read no further than a header can be: a file of
    // anything else is refused at once, however large.
    const LineRead first = next(text, header.size() + 1);
    if (first == LineRead::Failed) {
        error = name + ": " + lastSystemErrorText();
        return std::nullopt;
    }
    if (first != LineRead::Line || (text != header && text != header + "\r")) {
        error = name + ": not a trace of format \"" + header + "\" (its first line differs)";
        return std::nullopt;
    }
    RecordedTrace exchanges;
    int lineNumber = 1;
    for (;;) {
        const LineRead read = next(text, kMaxTraceLineBytes);
        if (read == LineRead::End) {
            break;
        }
        ++lineNumber;
        const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
        if (read == LineRead::Failed) {
            error = where + lastSystemErrorText();
            return std::nullopt;
        }
        if (read == LineRead::TooLong) {
            error = where + "a line longer than " + std::to_string(kMaxTraceLineBytes) +
                    " bytes, more than the library writes for an exchange";
            return std::nullopt;
        }
        if (text.empty() || text == "\r") {
            continue;
        }
        const auto line = trace_format::parseEventLine(text);
        if (!line) {
            error = where + "not a line of the trace";
            return std::nullopt;
        }
        if (line->event != trace_format::kExchange) {
            continue;
        }
        RecordedExchange exchange;
        exchange.lineNumber = lineNumber;
        bool hasRequest = false;
        switch (parseExchange(*line, exchange, hasRequest)) {
        case Refusal::None:
            break;
        case Refusal::Broken:
            error = where + "a broken exchange line";
            return std::nullopt;
        case Refusal::TimeOutOfBounds:
            error =
                where + "a recorded time outside 0 to " + std::to_string(kMaxRecordedMs) + " ms";
            return std::nullopt;
        }
        if (hasRequest) {
            exchanges.push_back(std::move(exchange));
        }
    }
    return exchanges;
}

// Lines read from a file a block at a time.
class FileLines {
  public:
    explicit FileLines(ReplayFile &file) : file_(file) {}

    LineRead operator()(std::string &line, std::size_t limit) {
        line.clear();
        for (;;) {
            const std::size_t newline = buffered_.find('\n', std::max(at_, searched_));
            if (newline != std::string::npos && newline - at_ <= limit) {
                line.assign(buffered_, at_, newline - at_);
                at_ = newline + 1;
                return LineRead::Line;
            }
            if (newline != std::string::npos || buffered_.size() - at_ > limit) {
                return LineRead::TooLong;
            }
            buffered_.erase(0, at_);
            at_ = 0;
            searched_ = buffered_.size(); // no line end in what is kept
            char block[64 * 1024];
            const long got = file_.read(block, sizeof block);
            if (got < 0) {
                return LineRead::Failed;
            }
            if (got == 0) {
                if (buffered_.empty()) {
                    return LineRead::End;
                }
                line.swap(buffered_); // a last line without its line end
                buffered_.clear();
                return LineRead::Line;
            }
            buffered_.append(block, static_cast<std::size_t>(got));
        }
    }

  private:
    ReplayFile &file_;
    std::string buffered_;
    std::size_t at_ = 0;       // where the next line begins in buffered_
    std::size_t searched_ = 0; // buffered_ holds no line end before this
};

} // namespace

std::optional<RecordedTrace> readTrace(const std::string &path, std::string &error) {
    const auto file = ReplayFile::open(path, error);
    if (!file) {
        return std::nullopt;
    }
    FileLines lines(*file);
    return parseLines(std::ref(lines), path, error);
}

std::optional<RecordedTrace> parseTrace(std::string_view text, const std::string &name,
                                        std::string &error) {
    const NextLine next = [&text](std::string &line, std::size_t limit) {
        if (text.empty()) {
            return LineRead::End;
        }
        const std::size_t newline = std::min(text.find('\n'), text.size());
        if (newline > limit) {
            return LineRead::TooLong;
        }
        line.assign(text.substr(0, newline));
        text.remove_prefix(std::min(newline + 1, text.size()));
        return LineRead::Line;
    };
    return parseLines(next, name, error);
}

} // namespace emulator
