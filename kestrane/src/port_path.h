// Which device path a port number stands for.
#pragma once

#include <string>

namespace kestrane {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 256;

// Port n (1..256) is /dev/ttyS<n-1> (Windows: \\.\COM<n>), unless the
// environment variable KESTRANE_COM<n> names another device path or a
// network line (line_address.h).
std::string devicePathForPort(int port);

} // namespace kestrane
