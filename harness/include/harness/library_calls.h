// Calls of the real printer-link library as tests and benchmarks make them:
// the port opened on a device, the two 256-byte blocks, a sequence of the
// command set, the status byte, the last error. For programs that link the
// library (kestrane), on either platform.
#pragma once

#include "kestrane.h"
#include "printer/commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harness::library {

// Points port 1 at device (KESTRANE_COM1) and opens it; the library's result.
inline int openOn(const std::string &device, int timeoutA = 1, int timeoutB = 1, int baud = 9600) {
#ifdef _WIN32
    ::_putenv_s("KESTRANE_COM1", device.c_str()); // the C runtime's, which the DLL reads
#else
    ::setenv("KESTRANE_COM1", device.c_str(), 1);
#endif
    return iInitializePort(1, baud, timeoutA, timeoutB);
}

struct Blocks {
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> params{};
};

inline int send(const printer::SequenceFormat &format, Blocks &blocks) {
    return RSSequence(format.number, format.mode, format.paramLength, blocks.answer.data(),
                      blocks.params.data());
}

// One status request with blocks of its own; the library's result.
inline int statusRequest() {
    Blocks blocks;
    return send(printer::kStatusRequest, blocks);
}

// The status byte through the library; -1 when the request failed.
inline int statusByte() {
    Blocks blocks;
    return send(printer::kStatusRequest, blocks) == KESTRANE_OK ? blocks.answer[0] : -1;
}

struct LastError {
    int number = 0;
    std::string text;         // Windows-1250 bytes
    bool pointerKept = false; // IsError left the caller's pointer as it was
};

// The library's last error. The block and the number are filled beforehand
// with what the library never gives (0x7F bytes, -12345), so that what comes
// back is what it wrote: a text it left without its NUL comes back as the
// whole block.
inline LastError lastError() {
    std::array<char, KESTRANE_BLOCK_SIZE> block;
    block.fill('\x7F');
    char *message = block.data();
    std::int32_t number = -12345;
    IsError(&message, &number);
    return {number, std::string(block.data(), ::strnlen(block.data(), block.size())),
            message == block.data()};
}

inline std::string lastErrorText() {
    return lastError().text;
}

// A sale line as the bench sends it: KASZKA MANNA, 1 unit at 100,00; the
// rest of the parameter block zero.
inline void fillSaleLine(Blocks &blocks) {
    using namespace printer::sale_record;
    blocks.params.fill(0);
    blocks.params[kMarker] = kSaleMarker;
    const std::string name = "KASZKA MANNA 1kg";
    for (std::size_t i = 0; i < kNameSize; ++i) {
        blocks.params[kName + i] = i < name.size() ? name[i] : ' ';
    }
    blocks.params[kTaxGroup] = kTaxGroupByte;
    blocks.params[kFlags] = kFlagsByte;
    std::copy_n("szt.", kUnitSize, blocks.params.begin() + kUnit);
    blocks.params[kQuantity] = 0x10;
    blocks.params[kQuantity + 1] = 0x27;
    blocks.params[kPriceEscape] = kPriceEscapeByte;
    blocks.params[kPriceMarker] = kPriceMarkerByte;
    blocks.params[kPrice] = 0x10;
    blocks.params[kPrice + 1] = 0x27;
}

} // namespace harness::library
