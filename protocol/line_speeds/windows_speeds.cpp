/*
 * Keeps the COM port rates in one constant array, which all() lends out and has() searches for an
 * exact match.
 */
#include "line_speeds/windows_speeds.h"

#include <algorithm>
#include <array>

namespace windows_line_speeds {
namespace {

// The count is explicit, so change it together with the list.
constexpr std::array<int, 14> kSpeeds = {1200,  2400,   4800,   9600,   14400,  19200,  38400,
                                         57600, 115200, 128000, 230400, 256000, 460800, 921600};

} // namespace

std::span<const int> all() {
    return kSpeeds;
}

bool has(int baud) {
    return std::find(kSpeeds.begin(), kSpeeds.end(), baud) != kSpeeds.end();
}

} // namespace windows_line_speeds
