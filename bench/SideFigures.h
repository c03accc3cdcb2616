// What one side of the comparison did in one round, and the sum over rounds.
#pragma once

#include <cstdint>

struct SideFigures {
    std::uint64_t requests = 0;
    std::uint64_t failures = 0; // requests that did not end with a status byte
    double seconds = 0;
    double threadCpu = 0;  // CPU seconds of the requesting thread
    double processCpu = 0; // CPU seconds of its whole process

    double rate() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
    double threadCpuPerRequest() const {
        return requests > 0 ? threadCpu / static_cast<double>(requests) : 0;
    }
    double processCpuPerRequest() const {
        return requests > 0 ? processCpu / static_cast<double>(requests) : 0;
    }

    SideFigures &operator+=(const SideFigures &other) {
        requests += other.requests;
        failures += other.failures;
        seconds += other.seconds;
        threadCpu += other.threadCpu;
        processCpu += other.processCpu;
        return *this;
    }
};
