// libFuzzer target: the replay's trace reader fed arbitrary text. It either
// refuses with a reason or gives exchanges within the bounds it promises:
// recorded times within an hour, each read's bytes in the exchange's bytes.
#include "emulator/replay_trace.h"
#include "wire/frame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    const auto exchanges =
        emulator::parseTrace({reinterpret_cast<const char *>(data), size}, "fuzz.trace", error);
    if (!exchanges) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const emulator::RecordedExchange &exchange : *exchanges) {
        std::size_t bytes = 0;
        for (const emulator::RecordedChunk &chunk : exchange.received) {
            if (chunk.ms > emulator::kMaxRecordedMs || chunk.size == 0) {
                std::abort();
            }
            bytes += chunk.size;
        }
        if (bytes != exchange.bytes.size() || exchange.sentMs > emulator::kMaxRecordedMs ||
            exchange.params.size() > wire::kMaxPayload || exchange.lineNumber < 2) {
            std::abort();
        }
    }
    return 0;
}
