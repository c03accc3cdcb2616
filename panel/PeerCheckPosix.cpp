/*
 * Checks who owns the socket file, then who runs the program behind the connection, and returns a
 * Polish refusal at the first check that fails. The socket must still be connected, as the second
 * check reads its descriptor.
 */
#include "PeerCheck.h"

#include <QFile>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

QString untrustedPeer(const QLocalSocket &socket, const QString &socketPath) {
    const int fd = static_cast<int>(socket.socketDescriptor());
    const uid_t self = ::geteuid();
    struct stat st {};
    if (::stat(QFile::encodeName(socketPath).constData(), &st) != 0) {
        return QStringLiteral("Odrzucono gniazdo %1: nie można sprawdzić jego właściciela")
            .arg(socketPath);
    }
    if (st.st_uid != self) {
        return QStringLiteral("Odrzucono gniazdo %1: należy do innego użytkownika (uid %2)")
            .arg(socketPath)
            .arg(st.st_uid);
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // A size other than that of ucred would leave peer not properly filled in, so it is refused
    // like a failed call.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return QStringLiteral("Odrzucono gniazdo %1: nie można sprawdzić, czyj program na nim "
                              "słucha")
            .arg(socketPath);
    }
    if (peer.uid != self) {
        return QStringLiteral("Odrzucono gniazdo %1: słucha na nim program innego użytkownika "
                              "(uid %2)")
            .arg(socketPath)
            .arg(peer.uid);
    }
    return {};
}
