// The control channel on Windows: a named pipe, \\.\pipe\NAME, that only the
// user's own programs may open. Its security descriptor grants the current
// user alone; the first instance is made with FILE_FLAG_FIRST_PIPE_INSTANCE,
// so that a pipe of that name another program made first is refused rather
// than shared; remote clients are rejected; and each client is checked
// before any command is taken: the process at the other end
// (GetNamedPipeClientProcessId) must run as our user (its token's user SID).
// Every pipe operation is overlapped; the loop waits on their events.
// Commands typed on the console are not read on Windows.
#include "control_channel.h"

#include "control_channel/protocol.h"
#include "system_error_text.h"
#include "wide_text.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <array>
#include <vector>

namespace emulator {
namespace {

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\";
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// A pipe name holds at most this many characters after the prefix.
constexpr std::size_t kMaxPipeNameLength = 256 - 9;

// The user this process runs as, or nothing.
std::vector<std::uint8_t> userSidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    std::vector<std::uint8_t> sid;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        const PSID found = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
        const DWORD length = ::GetLengthSid(found);
        sid.resize(length);
        ::CopySid(length, sid.data(), found);
    }
    ::CloseHandle(token);
    return sid;
}

// Whether the program at the other end of a connected pipe runs as user.
bool clientIsUser(HANDLE pipe, const std::vector<std::uint8_t> &user) {
    ULONG id = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &id)) {
        return false;
    }
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return false;
    }
    const std::vector<std::uint8_t> theirs = userSidOf(process);
    ::CloseHandle(process);
    return !theirs.empty() && !user.empty() &&
           ::EqualSid(const_cast<std::uint8_t *>(theirs.data()),
                      const_cast<std::uint8_t *>(user.data()));
}

// Whether a program serves a pipe of that name already: it answers a client,
// is busy with its clients, or will not let us in. Nothing is sent to it.
bool pipeServed(const std::wstring &path) {
    const HANDLE probe =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return true;
    }
    const DWORD reason = ::GetLastError();
    return reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND;
}

// \\.\pipe\NAME from NAME or from the whole path; empty when it is neither.
std::wstring pipePathOf(const std::string &given) {
    const std::wstring wide = wideFromUtf8(given);
    std::wstring name = wide;
    if (wide.starts_with(kPipePrefix)) {
        name = wide.substr(kPipePrefix.size());
    }
    if (name.empty() || name.size() > kMaxPipeNameLength ||
        name.find(L'\\') != std::wstring::npos) {
        return {};
    }
    return std::wstring(kPipePrefix) + name;
}

struct Operation {
    OVERLAPPED overlapped{};
    bool pending = false;
    Operation() { overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Operation() { ::CloseHandle(overlapped.hEvent); }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    bool done() const { return pending && HasOverlappedIoCompleted(&overlapped); }
};

} // namespace

struct ControlChannel::Connection {
    explicit Connection(HANDLE connected) : pipe(connected) {}
    ~Connection() {
        // Nothing may still write into our buffers once they are gone.
        if (read.pending || write.pending) {
            ::CancelIoEx(pipe, nullptr);
            DWORD ignored = 0;
            if (read.pending) {
                ::GetOverlappedResult(pipe, &read.overlapped, &ignored, TRUE);
            }
            if (write.pending) {
                ::GetOverlappedResult(pipe, &write.overlapped, &ignored, TRUE);
            }
        }
        ::CloseHandle(pipe);
    }
    HANDLE pipe;
    Operation read;
    std::array<char, 4096> readBuffer{};
    Operation write;
    std::string writing; // what the pending write holds
};

struct ControlChannel::Endpoint {
    ~Endpoint() {
        if (waiting != INVALID_HANDLE_VALUE) {
            if (connect.pending) {
                ::CancelIoEx(waiting, nullptr);
                DWORD ignored = 0;
                ::GetOverlappedResult(waiting, &connect.overlapped, &ignored, TRUE);
            }
            ::CloseHandle(waiting);
        }
        ::LocalFree(security);
    }
    // A new instance of the pipe, waiting for its client.
    bool listen(bool first, std::string &error) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
        waiting = ::CreateNamedPipeW(
            path.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0, &attributes);
        if (waiting == INVALID_HANDLE_VALUE) {
            const DWORD reason = ::GetLastError();
            error = reason == ERROR_ACCESS_DENIED
                        ? "a pipe of that name is there already (another program's?); not taken"
                        : systemErrorText(static_cast<int>(reason));
            return false;
        }
        connect.pending = false;
        ::ResetEvent(connect.overlapped.hEvent);
        if (::ConnectNamedPipe(waiting, &connect.overlapped)) {
            connected = true; // done at once: the event is set
        } else if (::GetLastError() == ERROR_IO_PENDING) {
            connect.pending = true;
        } else if (::GetLastError() == ERROR_PIPE_CONNECTED) {
            connected = true; // a client came between create and connect
        }
        return true;
    }

    std::wstring path;
    PSECURITY_DESCRIPTOR security = nullptr;
    std::vector<std::uint8_t> user; // the SID of the user we run as
    HANDLE waiting = INVALID_HANDLE_VALUE;
    Operation connect;
    bool connected = false; // waiting has its client
};

std::unique_ptr<ControlChannel> ControlChannel::open(const std::string &socketPath, bool,
                                                     PrinterModel &model, Responder &responder,
                                                     LineOptions &line, std::string &error) {
    std::unique_ptr<ControlChannel> channel(new ControlChannel(model, responder, line));
    channel->endpoint_ = std::make_shared<Endpoint>();
    if (socketPath.empty()) {
        return channel;
    }
    Endpoint &end = *channel->endpoint_;
    end.path = pipePathOf(socketPath);
    if (end.path.empty()) {
        error = socketPath + ": a pipe name is NAME or \\\\.\\pipe\\NAME, of 1 to " +
                std::to_string(kMaxPipeNameLength) + " characters without a backslash";
        return nullptr;
    }
    end.user = userSidOf(::GetCurrentProcess());
    LPWSTR sid = nullptr;
    if (end.user.empty() || !::ConvertSidToStringSidW(end.user.data(), &sid)) {
        error = socketPath + ": the user this program runs as is unknown: " + lastSystemErrorText();
        return nullptr;
    }
    // Protected: the user alone, nothing inherited.
    const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &end.security, nullptr)) {
        error = socketPath + ": " + lastSystemErrorText();
        return nullptr;
    }
    // FILE_FLAG_FIRST_PIPE_INSTANCE below refuses a name taken first; Wine
    // does not honour it, and a squatter that serves the name is found out
    // here on either.
    if (pipeServed(end.path)) {
        error = utf8FromWide(end.path) +
                ": a pipe of that name is there already (another program's?); not taken";
        return nullptr;
    }
    std::string reason;
    if (!end.listen(true, reason)) {
        error = utf8FromWide(end.path) + ": " + reason;
        return nullptr;
    }
    return channel;
}

ControlChannel::~ControlChannel() {
    model_.watchPrintouts(nullptr);
    model_.watchDisplay(nullptr);
    responder_.watchExchanges(nullptr);
    clients_.clear();
}

void ControlChannel::addPollFds(std::vector<pollfd> &) {
    tidyUp();
    Endpoint &end = *endpoint_;
    if (end.connected) {
        // A client came at once, with no event of its own: no waiting now.
        ::SetEvent(end.connect.overlapped.hEvent);
    }
    if (end.connect.pending || end.connected) {
        alsoWaitOn(end.connect.overlapped.hEvent);
    }
    for (auto &client : clients_) {
        Connection &c = *client->connection;
        if (!c.read.pending && !client->closing && !client->inputEnded) {
            ::ResetEvent(c.read.overlapped.hEvent);
            if (::ReadFile(c.pipe, c.readBuffer.data(), static_cast<DWORD>(c.readBuffer.size()),
                           nullptr, &c.read.overlapped) ||
                ::GetLastError() == ERROR_IO_PENDING) {
                c.read.pending = true;
            } else {
                client->closing = true; // the client has gone
            }
        }
        if (c.read.pending) {
            alsoWaitOn(c.read.overlapped.hEvent);
        }
        if (c.write.pending) {
            alsoWaitOn(c.write.overlapped.hEvent);
        }
    }
}

void ControlChannel::serve(std::span<const pollfd>) {
    Endpoint &end = *endpoint_;
    if (end.connect.done()) {
        DWORD ignored = 0;
        end.connect.pending = false;
        end.connected =
            ::GetOverlappedResult(end.waiting, &end.connect.overlapped, &ignored, FALSE);
        if (!end.connected) {
            ::CloseHandle(end.waiting); // the client left before it was taken
            end.waiting = INVALID_HANDLE_VALUE;
            std::string ignoredReason;
            end.listen(false, ignoredReason);
        }
    }
    // Clients that left are seen first, so that a newcomer finds their room.
    for (auto &client : clients_) {
        readFrom(*client);
        flush(*client);
    }
    if (end.connected) {
        accept();
    }
}

void ControlChannel::accept() {
    Endpoint &end = *endpoint_;
    const HANDLE pipe = end.waiting;
    end.waiting = INVALID_HANDLE_VALUE;
    end.connected = false;
    std::string reason;
    end.listen(false, reason); // the next client's instance, at once

    auto client = std::make_unique<Client>();
    client->connection = std::make_shared<Connection>(pipe);
    // The peer is checked before anything is read from it.
    std::string refusal;
    if (!clientIsUser(pipe, end.user)) {
        refusal = control::errorLine(std::string(control::refusal::kForeignClient));
    } else if (static_cast<std::size_t>(
                   std::count_if(clients_.begin(), clients_.end(), [](const auto &other) {
                       return !other->closing;
                   })) >= kMaxConnections) {
        refusal = control::errorLine(std::string(control::refusal::kTooManyConnections) + " (" +
                                     std::to_string(kMaxConnections) + ")");
    }
    if (!refusal.empty()) {
        // Told in one line, whatever the pipe's buffer takes, and let go.
        refusal += '\n';
        DWORD written = 0;
        OVERLAPPED once{};
        once.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (::WriteFile(pipe, refusal.data(), static_cast<DWORD>(refusal.size()), nullptr, &once) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            if (::WaitForSingleObject(once.hEvent, 100) != WAIT_OBJECT_0) {
                ::CancelIoEx(pipe, &once);
            }
            ::GetOverlappedResult(pipe, &once, &written, TRUE);
        }
        ::CloseHandle(once.hEvent);
        ::FlushFileBuffers(pipe);
        return; // the connection closes with client
    }
    clients_.push_back(std::move(client));
}

void ControlChannel::readFrom(Client &client) {
    Connection &c = *client.connection;
    if (!c.read.done()) {
        return;
    }
    c.read.pending = false;
    DWORD got = 0;
    if (!::GetOverlappedResult(c.pipe, &c.read.overlapped, &got, FALSE)) {
        // The client closed its end (ERROR_BROKEN_PIPE) or the pipe failed:
        // a pipe has no half-close, so nobody reads the answers either.
        client.closing = true;
        return;
    }
    if (!client.closing) {
        takeInput(client, {c.readBuffer.data(), got});
    }
}

void ControlChannel::flush(Client &client) {
    Connection &c = *client.connection;
    if (c.write.done()) {
        c.write.pending = false;
        DWORD written = 0;
        if (!::GetOverlappedResult(c.pipe, &c.write.overlapped, &written, FALSE)) {
            client.closing = true;
            return;
        }
        c.writing.erase(0, written);
    }
    if (c.write.pending || client.closing) {
        return;
    }
    if (c.writing.empty()) {
        if (client.out.empty()) {
            return;
        }
        const std::size_t piece = std::min<std::size_t>(client.out.size(), kPipeBufferBytes);
        c.writing.assign(client.out, 0, piece);
        client.out.erase(0, piece);
    }
    ::ResetEvent(c.write.overlapped.hEvent);
    if (::WriteFile(c.pipe, c.writing.data(), static_cast<DWORD>(c.writing.size()), nullptr,
                    &c.write.overlapped) ||
        ::GetLastError() == ERROR_IO_PENDING) {
        c.write.pending = true;
    } else {
        client.closing = true;
    }
}

} // namespace emulator
