// Where the panel looks for the emulator's control channel when it is not
// told. POSIX (DefaultControlPathPosix.cpp): $XDG_RUNTIME_DIR/printer-
// emulator.control, the user's own runtime directory, or
// /tmp/printer-emulator-<uid>.control without one. Windows
// (DefaultControlPathWindows.cpp): the pipe \\.\pipe\printer-emulator-<user
// name>. Anyone may make a socket at that path in /tmp, or a pipe of that
// name, first: ControlConnection talks only to one of the user's own.
#pragma once

#include <QString>

QString defaultControlPath();
