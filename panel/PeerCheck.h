// Why the emulator the panel has just reached is not to be trusted, in
// Polish, or empty. It must be the user's own: anyone may make a socket at a
// path in /tmp, or a pipe of a name, before the emulator does, and would then
// get the panel's commands and show it false paper. POSIX (PeerCheckPosix.cpp):
// the socket file and the program listening on it (SO_PEERCRED) are the
// user's. Windows (PeerCheckWindows.cpp): the program serving the pipe
// (GetNamedPipeServerProcessId) runs as the user (its token's user SID).
#pragma once

#include <QLocalSocket>
#include <QString>

QString untrustedPeer(const QLocalSocket &socket, const QString &socketPath);
