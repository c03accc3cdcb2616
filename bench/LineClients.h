// The two clients of the line that run in the benchmark's own process, each
// for a given time against the emulator's pseudo-terminal at path:
// - the bare client: the status request's frame written and its 9-byte reply
//   read, both blocking, nothing else; the reference of every ratio;
// - the printer-link library alone: RSSequence for the status request in a
//   plain loop, the port opened as Com2 before and closed after.
#pragma once

#include "SideFigures.h"

#include <optional>
#include <string>

std::optional<SideFigures> bareClientRound(const std::string &path, int milliseconds);
std::optional<SideFigures> libraryRound(const std::string &path, int baud, int milliseconds);
