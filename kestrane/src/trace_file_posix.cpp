#include "trace_file.h"

#include "system_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrane::trace_file {
namespace {

int g_fd = -1;
// The process had a file size limit when the trace was opened.
bool g_sizeLimited = false;

// Why the trace refuses what is at path, or empty when it is a regular file
// of the caller's own. A pipe, a FIFO, a socket or a device could block the
// caller's writes (a reader that never reads) or raise SIGPIPE in its process
// (a reader that left); a file of another user's (planted in a shared /tmp)
// must not get the receipts' data.
std::string refusal(const struct stat &st) {
    if (S_ISLNK(st.st_mode)) {
        return "a symbolic link, not followed";
    }
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file";
    }
    if (st.st_uid != ::geteuid()) {
        return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    }
    return {};
}

} // namespace

Opened open() {
    Opened opened;
    const char *path = std::getenv("KESTRANE_TRACE");
    if (path == nullptr || *path == '\0') {
        return opened;
    }
    opened.named = true;
    opened.name = path;
    // Something that is not a plain file is not even opened: opening a device
    // may do something of its own.
    struct stat st {};
    if (::lstat(path, &st) == 0) {
        opened.error = refusal(st);
        if (!opened.error.empty()) {
            return opened;
        }
    }
    // O_APPEND: every write lands at the end, also when several processes
    // trace into one file. O_NOFOLLOW and O_NONBLOCK: whatever replaced the
    // file since the look above, a final link is not followed and a FIFO
    // without a reader is not waited for; what was opened is checked again.
    const int fd = ::open(
        path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        opened.error = ::lstat(path, &st) == 0 ? refusal(st) : std::string();
        if (opened.error.empty()) {
            opened.error = systemOwnErrorText(error);
        }
        return opened;
    }
    if (::fstat(fd, &st) != 0) {
        opened.error = systemOwnErrorText(errno);
        ::close(fd);
        return opened;
    }
    opened.error = refusal(st);
    if (!opened.error.empty()) {
        ::close(fd);
        return opened;
    }
    g_fd = fd;
    rlimit limit{};
    g_sizeLimited = ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
    opened.ok = true;
    opened.empty = st.st_size == 0;
    return opened;
}

// A write past the process's file size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// which ends the process. The library is a guest there: it keeps the signal
// away from its own writes alone, blocked in this thread for the write and
// taken back if the write raised it, and leaves the process's dispositions
// as they are. A regular file raises no other signal (SIGPIPE comes only
// from pipes and sockets, which the trace refuses). Masking costs three
// system calls a line, as much as the rest of the trace: it is done only in a
// process that had a limit when the trace was opened (a limit set later is
// not seen).
class FileSizeSignalHeld {
  public:
    FileSizeSignalHeld() {
        ::sigemptyset(&signal_);
        ::sigaddset(&signal_, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &signal_, &previous_);
        sigset_t pending;
        ::sigpending(&pending);
        pendingBefore_ = ::sigismember(&pending, SIGXFSZ) == 1;
    }
    // After a write that failed with EFBIG: the signal it raised is taken, one
    // that was pending before is the process's own and stays.
    void takeRaised() {
        if (pendingBefore_) {
            return;
        }
        const timespec now{};
        while (::sigtimedwait(&signal_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ~FileSizeSignalHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

  private:
    sigset_t signal_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
};

bool append(std::string_view line, std::string &error) {
    std::optional<FileSizeSignalHeld> held;
    if (g_sizeLimited) {
        held.emplace();
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(g_fd, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            const int failure = n < 0 ? errno : ENOSPC;
            if (failure == EFBIG && held) {
                held->takeRaised();
            }
            error = systemOwnErrorText(failure);
            return false;
        }
    }
    return true;
}

long processId() {
    return static_cast<long>(::getpid());
}

std::string deviceNameUtf8(const std::string &device) {
    return device;
}

} // namespace kestrane::trace_file
