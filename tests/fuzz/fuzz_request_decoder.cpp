// libFuzzer target: the emulator's request decoder and responder (printer
// model and fault paths included) fed arbitrary line bytes.
#include "emulator/printer_model.h"
#include "emulator/responder.h"

#include <cstdlib>
#include <sstream>

// Runs the whole input through a responder backed by a printer model, acknowledging each reply as
// written, and aborts on an oversized reply or when the tally's outcomes do not add up to its
// requests.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::ostringstream printout;
    emulator::PrinterModel model(printout);
    emulator::FaultOptions faults;
    if (size > 0) {
        // The first byte sets the faults and is also fed as line data: 3 turns on both corruption
        // and NAKs, 4 neither.
        faults.corruptRate = (data[0] & 1) ? 0.3 : 0.0;
        faults.nakRate = (data[0] & 2) ? 0.3 : 0.0;
    }
    emulator::Responder responder(model, faults);
    responder.receive({data, size}, [&](std::span<const std::uint8_t> reply, std::size_t,
                                        std::chrono::steady_clock::duration) {
        if (reply.size() > wire::kMaxReplySize) {
            std::abort();
        }
        responder.replyWritten();
    });
    responder.dropPartialRequest();
    const control::Tally &tally = responder.tally();
    if (tally.requests != tally.clean + tally.nak + tally.silent + tally.broken +
                              tally.refusedTotal() + tally.unwritten + tally.late + tally.cutOff) {
        std::abort();
    }
    return 0;
}
