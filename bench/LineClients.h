// The clients of the line that run in the benchmark's own process, each for a
// given time against the emulator:
// - the bare client: the status request's frame written and its 9-byte reply
//   read, both blocking, nothing else; the reference of every ratio. On the
//   emulator's pseudo-terminal at path, or on its TCP listener at address
//   ("127.0.0.1:40123", the same transport as the library's socket:// line);
// - the printer-link library alone: RSSequence for the status request in a
//   plain loop, the port opened as Com2 (KESTRANE_COM2=path, a device or a
//   socket:// address) before and closed after.
#pragma once

#include "SideFigures.h"

#include <optional>
#include <string>

std::optional<SideFigures> bareClientRound(const std::string &path, int milliseconds);
std::optional<SideFigures> bareSocketClientRound(const std::string &address, int milliseconds);
std::optional<SideFigures> libraryRound(const std::string &path, int baud, int milliseconds);
