// The emulator's tally is the control channel's (protocol/tally.h): these
// names keep it where the emulator's users look for it.
#pragma once

#include "protocol/tally.h"

namespace emulator {

using control::formatTally;
using control::kTallyPrefix;
using control::parseTally;
using control::Tally;

} // namespace emulator
