// Where the panel looks for the emulator's control socket when it is not
// told: $XDG_RUNTIME_DIR/printer-emulator.control, the user's own runtime
// directory, or /tmp/printer-emulator-<uid>.control without one. Anyone may
// make a socket at that path in /tmp first: ControlConnection talks only to
// one of the user's own.
#pragma once

#include <QString>

QString defaultControlPath();
