// The harness's window on the real library against the printer emulator
// (harness/line_window.h), under the names the window's line tests use.
#pragma once

#include "harness/line_window.h"

using harness::LineWindow;
using harness::openPortOn;
