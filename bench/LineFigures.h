// Figures the throughput benchmark reads from the system: CPU time of the
// calling thread and of the process, the process's peak and resident memory,
// and the request rate a serial line allows.
#pragma once

#include <cstddef>
#include <string>

struct MemoryFigures {
    long peakKb = 0;     // VmHWM
    long residentKb = 0; // VmRSS
};

MemoryFigures readMemoryFigures();
double threadCpuSeconds();
double processCpuSeconds();

// Requests per second a line at `baud` carries when one request and its
// answer together take `bytesPerRequest` bytes of 10 bits (8N1).
double lineRequestRate(int baud, std::size_t bytesPerRequest);

// The system's load average over 1, 5 and 15 minutes, as /proc/loadavg has it
// ("2.31 1.80 1.20"); empty when it cannot be read.
std::string loadAverage();
