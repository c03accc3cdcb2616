/*
 * Reads CPU clocks and the text files under /proc, and works out line rates. A source that cannot
 * be read gives zeros or an empty string, not an error, so a memory figure of 0 can mean unknown.
 */
#include "LineFigures.h"

#include "wire/frame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

MemoryFigures readMemoryFigures() {
    MemoryFigures figures;
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return figures;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long value = 0;
        // The result is 1 only when the label matched and a number followed, so other lines leave
        // the figures alone.
        if (std::sscanf(line, "VmHWM: %ld kB", &value) == 1) {
            figures.peakKb = value;
        } else if (std::sscanf(line, "VmRSS: %ld kB", &value) == 1) {
            figures.residentKb = value;
        }
    }
    std::fclose(status);
    return figures;
}

double threadCpuSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// With 10 bits per byte, 9600 baud and 16 bytes per request give 9600 / 160 = 60 requests a
// second.
double lineRequestRate(int baud, std::size_t bytesPerRequest) {
    return static_cast<double>(baud) /
           (static_cast<double>(bytesPerRequest) * wire::kLineBitsPerByte);
}

std::string loadAverage() {
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    if (!file) {
        return {};
    }
    char one[32] = {};
    char five[32] = {};
    char fifteen[32] = {};
    // The width 31 leaves room for the terminating zero in each array.
    const int read = std::fscanf(file, "%31s %31s %31s", one, five, fifteen);
    std::fclose(file);
    if (read != 3) {
        return {};
    }
    return std::string(one) + ' ' + five + ' ' + fifteen;
}
