// trace-session: runs a script of printer-link library calls given on the
// command line and prints one line per call, so that tests can run the same
// session in a process of its own (the library reads KESTRANE_TRACE once per
// process) and compare what it returned, call by call.
//
//   open:PORT:BAUD:A:B   iInitializePort
//   seq:SEQ:MODE[:HEX]   RSSequence with HEX as the parameter bytes
//   status:N             N status requests
//   loop                 status requests until killed
//   until:R:SECONDS      status requests until one returns R; the session
//                        fails (exit status 3) when none has after SECONDS
//   hold                 nothing more until killed (the port stays open)
//   close                UnInitializePort
//   memory               prints "memory peak-kb=K ms=0": the most memory
//                        the process has held so far (its peak resident size)
//   fsize:BYTES          no file of the process may grow past BYTES from now
//                        on (RLIMIT_FSIZE); the signal that comes with it is
//                        left as it is, deadly
//
// Each line: the step, "result=R number=N", the answer's first bytes after
// result 0, the IsError text with the port's device path written as DEVICE,
// and "ms=D", the call's duration.
#include "kestrane.h"
#include "printer/commands.h"
#include "text/hex_text.h"
#include "trace_format/trace_format.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) {
            return parts;
        }
        start = colon + 1;
    }
}

std::string g_device; // the device path of the open port, for the texts

void report(const std::string &step, int result, std::size_t answerBytes,
            const std::array<unsigned char, KESTRANE_BLOCK_SIZE> &answer,
            std::chrono::steady_clock::duration took) {
    std::array<char, KESTRANE_BLOCK_SIZE> text{};
    char *message = text.data();
    std::int32_t number = -1;
    IsError(&message, &number);
    std::string shown = text.data();
    if (!g_device.empty()) {
        for (std::size_t at = shown.find(g_device); at != std::string::npos;
             at = shown.find(g_device)) {
            shown.replace(at, g_device.size(), "DEVICE");
        }
    }
    std::string line =
        step + " result=" + std::to_string(result) + " number=" + std::to_string(number);
    if (result == 0 && answerBytes > 0) {
        line += " answer=" + hex_text::toHex({answer.data(), answerBytes});
    }
    line += " text=" + trace_format::quote(shown) + " ms=" +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int sequence(const std::string &step, int number, int mode,
             const std::vector<std::uint8_t> &params) {
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> answer{};
    std::array<unsigned char, KESTRANE_BLOCK_SIZE> block{};
    std::copy(params.begin(), params.end(), block.begin());
    const auto started = std::chrono::steady_clock::now();
    const int result = RSSequence(number, mode, static_cast<std::int32_t>(params.size()),
                                  answer.data(), block.data());
    // The answers the command set fixes: the status byte, the VAT rates.
    const printer::AnswerFormat *fixed = printer::fixedAnswer(number, mode);
    report(step, result, fixed ? fixed->dataLength : 0, answer,
           std::chrono::steady_clock::now() - started);
    return result;
}

} // namespace

int main(int argc, char **argv) {
    const auto &status = printer::kStatusRequest;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto parts = split(step);
        if (parts[0] == "open" && parts.size() == 5) {
            const int port = std::atoi(parts[1].c_str());
            const char *device = std::getenv(("KESTRANE_COM" + parts[1]).c_str());
            g_device = device ? device : "";
            const auto started = std::chrono::steady_clock::now();
            const int result =
                iInitializePort(port, std::atoi(parts[2].c_str()), std::atoi(parts[3].c_str()),
                                std::atoi(parts[4].c_str()));
            report(step, result, 0, {}, std::chrono::steady_clock::now() - started);
        } else if (parts[0] == "seq" && (parts.size() == 3 || parts.size() == 4)) {
            const auto params =
                parts.size() == 4 ? hex_text::fromHex(parts[3]) : std::vector<std::uint8_t>{};
            if (!params) {
                std::fprintf(stderr, "trace-session: bad parameter bytes in %s\n", argv[i]);
                return 2;
            }
            sequence(step, std::atoi(parts[1].c_str()), std::atoi(parts[2].c_str()), *params);
        } else if (parts[0] == "status" && parts.size() == 2) {
            for (int n = std::atoi(parts[1].c_str()); n > 0; --n) {
                sequence("status", status.number, status.mode,
                         std::vector<std::uint8_t>(status.paramLength, 0));
            }
        } else if (parts[0] == "loop") {
            for (;;) {
                sequence("status", status.number, status.mode,
                         std::vector<std::uint8_t>(status.paramLength, 0));
            }
        } else if (parts[0] == "until" && parts.size() == 3) {
            const int wanted = std::atoi(parts[1].c_str());
            const auto limit = std::chrono::steady_clock::now() +
                               std::chrono::seconds(std::atoi(parts[2].c_str()));
            while (sequence("status", status.number, status.mode,
                            std::vector<std::uint8_t>(status.paramLength, 0)) != wanted) {
                if (std::chrono::steady_clock::now() > limit) {
                    std::fprintf(stderr, "trace-session: no result %d within %s s\n", wanted,
                                 parts[2].c_str());
                    return 3;
                }
            }
        } else if (parts[0] == "hold") {
            for (;;) {
                ::pause();
            }
        } else if (parts[0] == "memory") {
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            std::printf("memory peak-kb=%ld ms=0\n", usage.ru_maxrss);
            std::fflush(stdout);
        } else if (parts[0] == "fsize" && parts.size() == 2) {
            const rlim_t bytes = std::strtoull(parts[1].c_str(), nullptr, 10);
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                std::perror("trace-session: setrlimit");
                return 2;
            }
        } else if (parts[0] == "close") {
            const auto started = std::chrono::steady_clock::now();
            const int result = UnInitializePort();
            report(step, result, 0, {}, std::chrono::steady_clock::now() - started);
        } else {
            std::fprintf(stderr, "trace-session: unknown step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
