// libFuzzer target: the replay played against arbitrary line bytes. The input
// is one byte choosing the replay speed, a trace's text, a NUL, and the bytes
// the far end writes on the line. Every wait the replay asks for is one the
// clock can reach, and the tally adds up.
#include "emulator/replay_responder.h"
#include "emulator/replay_trace.h"
#include "wire/frame.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr double kSpeeds[] = {1.0,
                                  10.0,
                                  0.5,
                                  emulator::ReplayResponder::kSlowestSpeed,
                                  emulator::ReplayResponder::kFastestSpeed,
                                  0.0,
                                  -1.0,
                                  1e300};
    const double speed = kSpeeds[data[0] % std::size(kSpeeds)];
    const std::string_view rest{reinterpret_cast<const char *>(data + 1), size - 1};
    const std::size_t nul = std::min(rest.find('\0'), rest.size());
    std::string error;
    auto exchanges = emulator::parseTrace(rest.substr(0, nul), "fuzz.trace", error);
    if (!exchanges) {
        return 0;
    }
    emulator::ReplayResponder replay(std::move(*exchanges), speed);
    // The longest wait: the latest recorded time at the slowest speed.
    const auto longest = std::chrono::milliseconds(static_cast<long long>(
        emulator::kMaxRecordedMs / emulator::ReplayResponder::kSlowestSpeed));
    const std::string_view line = rest.substr(std::min(nul + 1, rest.size()));
    replay.receive({reinterpret_cast<const std::uint8_t *>(line.data()), line.size()},
                   [&](std::span<const std::uint8_t> bytes, std::size_t,
                       std::chrono::steady_clock::duration after) {
                       if (bytes.empty() || after.count() < 0 || after > longest) {
                           std::abort();
                       }
                   });
    replay.dropPartialRequest();
    const control::Tally &tally = replay.tally();
    if (tally.requests != tally.clean + tally.nak + tally.silent + tally.broken +
                              tally.refusedTotal() + tally.unwritten + tally.late + tally.cutOff) {
        std::abort();
    }
    (void)replay.summary();
    return 0;
}
