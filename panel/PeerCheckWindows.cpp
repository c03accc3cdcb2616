/*
 * Compares the user SID of the program serving the connected pipe with the panel's own.
 * untrustedPeer goes from the pipe to the server's process id, then to a process handle, then to
 * userSidOf; a step that fails leaves theirs empty, which ends in a refusal.
 */
#include "PeerCheck.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace {

// The user SID of a process, or nothing.
std::vector<BYTE> userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    // Asked twice: the first call, without a buffer, reports the size needed, the second fills the
    // buffer. The SID is then copied out, as User.Sid points into that buffer, which goes with
    // this function.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    std::vector<BYTE> sid;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        const PSID found = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
        sid.resize(::GetLengthSid(found));
        ::CopySid(static_cast<DWORD>(sid.size()), sid.data(), found);
    }
    ::CloseHandle(token);
    return sid;
}

QString sidText(std::vector<BYTE> &sid) {
    LPWSTR text = nullptr;
    // Used for the wording of a refusal alone, so a SID that cannot be written out becomes a
    // question mark.
    if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &text)) {
        return QStringLiteral("?");
    }
    const QString result = QString::fromWCharArray(text);
    ::LocalFree(text);
    return result;
}

} // namespace

QString untrustedPeer(const QLocalSocket &socket, const QString &socketPath) {
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG serverId = 0;
    HANDLE server = nullptr;
    if (::GetNamedPipeServerProcessId(pipe, &serverId)) {
        server = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId);
    }
    std::vector<BYTE> theirs;
    if (server != nullptr) {
        theirs = userSidOf(server);
        ::CloseHandle(server);
    }
    if (theirs.empty()) {
        return QStringLiteral("Odrzucono potok %1: nie można sprawdzić, czyj program go "
                              "udostępnia")
            .arg(socketPath);
    }
    std::vector<BYTE> ours = userSidOf(::GetCurrentProcess());
    // An unreadable SID of the panel's own refuses too: there is nothing to compare with.
    if (ours.empty() || !::EqualSid(theirs.data(), ours.data())) {
        return QStringLiteral("Odrzucono potok %1: udostępnia go program innego użytkownika "
                              "(%2)")
            .arg(socketPath, sidText(theirs));
    }
    return {};
}
