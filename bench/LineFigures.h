// Figures the throughput benchmark reads from the system: CPU time of the
// calling thread and of the process, the process's peak and resident memory,
// and the request rate a serial line allows.
#pragma once

#include <cstddef>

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
