// Calls of the real printer-link library as the tests make them: the two
// 256-byte blocks, a sequence of the command set, the status byte, the last
// error text. For tests that link the library (kestrane).
#pragma once

#include "kestrane.h"
#include "protocol/printer_commands.h"

#include <array>
#include <cstdint>
#include <string>

namespace library_calls {

struct Blocks {
    std::array<unsigned char, 256> answer{};
    std::array<unsigned char, 256> params{};
};

inline int send(const printer::SequenceFormat &format, Blocks &blocks) {
    return RSSequence(format.number, format.mode, format.paramLength, blocks.answer.data(),
                      blocks.params.data());
}

// The status byte through the library; -1 when the request failed.
inline int statusByte() {
    Blocks blocks;
    return send(printer::kStatusRequest, blocks) == KESTRANE_OK ? blocks.answer[0] : -1;
}

// The library's last error text, Windows-1250.
inline std::string lastErrorText() {
    std::array<char, 256> block{};
    char *message = block.data();
    std::int32_t number = 0;
    IsError(&message, &number);
    return block.data();
}

} // namespace library_calls
