// library-rate: status requests through the printer-link library in a plain
// loop, as fast as the line answers them; prints the rate. Built natively
// (libkestrane.so) and for Windows (kestrane.dll, run under Wine), so that
// scripts/bench-windows.sh can set the two libraries side by side on one line.
#include "kestrane.h"
#include "printer/commands.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: library-rate PORT BAUD REQUESTS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int baud = std::atoi(argv[2]);
    const long requests = std::atol(argv[3]);

    if (const int opened = iInitializePort(port, baud, 1, 1); opened > 0) {
        std::array<char, KESTRANE_BLOCK_SIZE> text{};
        char *message = text.data();
        std::int32_t number = 0;
        IsError(&message, &number);
        std::fprintf(stderr, "open failed: %d %s\n", number, text.data());
        return 1;
    }
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> params{};
    const auto &status = printer::kStatusRequest;
    // One request before the clock starts, so that start-up costs stay out.
    RSSequence(status.number, status.mode, status.paramLength, answer.data(), params.data());

    long failures = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < requests; ++i) {
        if (RSSequence(status.number, status.mode, status.paramLength, answer.data(),
                       params.data()) != KESTRANE_OK) {
            ++failures;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    UnInitializePort();
    std::printf("requests %ld failures %ld seconds %.3f rate %.2f\n", requests, failures, seconds,
                static_cast<double>(requests) / seconds);
    return failures == 0 ? 0 : 1;
}
