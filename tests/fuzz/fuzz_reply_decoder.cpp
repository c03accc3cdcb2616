// libFuzzer target: the library's reply decoder fed arbitrary line bytes.
#include "wire/reply_decoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    wire::ReplyDecoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        if (decoder.push(data[i]) == wire::ReplyDecoder::Status::Complete &&
            decoder.data().size() > wire::kMaxPayload) {
            std::abort();
        }
    }
    return 0;
}
