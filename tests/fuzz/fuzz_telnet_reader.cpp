// libFuzzer target: the Telnet decoder and the RFC 2217 line fed arbitrary
// server bytes, handed over in pieces whose sizes the input's first byte
// sets. Neither may keep more than its bounds nor answer without end.
#include "rfc2217_line.h"
#include "telnet_codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using kestrane::Clock;
using kestrane::IoResult;
using kestrane::IoStatus;

class FedStream final : public kestrane::SerialPort {
  public:
    FedStream(const std::uint8_t *data, std::size_t size, std::size_t piece, std::size_t &written)
        : data_(data), size_(size), piece_(piece), written_(written) {}

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point) override {
        written_ += bytes.size();
        return {IoStatus::Ok, bytes.size(), 0};
    }
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point) override {
        if (at_ >= size_) {
            return {IoStatus::TimedOut, 0, 0};
        }
        const std::size_t n = std::min({into.size(), piece_, size_ - at_});
        std::copy_n(data_ + at_, n, into.begin());
        at_ += n;
        return {IoStatus::Ok, n, 0};
    }
    std::span<const std::uint8_t> discardInput() override { return {}; }
    void discardOutput() override {}

  private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t piece_;
    std::size_t at_ = 0;
    std::size_t &written_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 16 + 1;
    const bool binary = (data[0] & 0x80) != 0;
    ++data;
    --size;

    kestrane::telnet::Decoder decoder;
    decoder.setPeerSendsBinary(binary);
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto step = decoder.push(data[i]);
        if (step == kestrane::telnet::Decoder::Step::Data) {
            ++decoded;
        } else if (step == kestrane::telnet::Decoder::Step::Negotiation &&
                   decoder.event().payload.size() > kestrane::telnet::kMaxSubnegotiation) {
            std::abort();
        }
    }
    if (decoded > size) {
        std::abort();
    }

    // The line: the open, then reads and drops until the bytes run out.
    std::size_t written = 0;
    auto opened = kestrane::overRfc2217(std::make_unique<FedStream>(data, size, piece, written),
                                        9600, Clock::now() + std::chrono::seconds(5));
    std::size_t read = 0;
    if (opened.port) {
        std::array<std::uint8_t, 7> chunk{};
        for (int turn = 0;; ++turn) {
            if (turn % 5 == 4) {
                read += opened.port->discardInput().size();
                continue;
            }
            const IoResult got = opened.port->readSome(chunk, Clock::now());
            if (got.status != IoStatus::Ok) {
                break;
            }
            if (got.count == 0 || got.count > chunk.size()) {
                std::abort();
            }
            read += got.count;
        }
    }
    // Each refusal goes out once per option and verb: 4 x 256 of 3 bytes,
    // besides the open's own requests.
    if (read > size || written > 4 * 256 * 3 + 256) {
        std::abort();
    }
    return 0;
}
