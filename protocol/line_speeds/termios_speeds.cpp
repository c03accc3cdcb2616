/*
 * Keeps the supported speeds in one constant table that all() exposes as a span and codeFor()
 * searches by baud, so listing and lookup cannot disagree.
 */
#include "line_speeds/termios_speeds.h"

#include <algorithm>
#include <iterator>

namespace line_speeds {
namespace {

// Rates up to 115200 are listed unconditionally; each higher one is compiled in only where
// termios.h defines its macro, so the table's length can differ between platforms.
constexpr LineSpeed kSpeeds[] = {
    {1200, B1200},       {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},
    {19200, B19200},     {38400, B38400}, {57600, B57600}, {115200, B115200},
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

} // namespace

// The span points at static storage and stays valid for the whole run.
std::span<const LineSpeed> all() {
    return kSpeeds;
}

std::optional<speed_t> codeFor(int baud) {
    const auto it = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                 [baud](const LineSpeed &s) { return s.baud == baud; });
    if (it == std::end(kSpeeds)) {
        return std::nullopt;
    }
    return it->code;
}

} // namespace line_speeds
