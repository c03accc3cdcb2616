// Where the panel looks for the emulator's control socket when it is not
// told: $XDG_RUNTIME_DIR/printer-emulator.control, the user's own runtime
// directory, or /tmp/printer-emulator-<uid>.control without one.
#pragma once

#include <QString>

QString defaultControlPath();
