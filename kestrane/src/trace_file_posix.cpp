#include "kestrane/src/trace_file.h"

#include "kestrane/src/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrane::trace_file {
namespace {

int g_fd = -1;

} // namespace

Opened open() {
    Opened opened;
    const char *path = std::getenv("KESTRANE_TRACE");
    if (path == nullptr || *path == '\0') {
        return opened;
    }
    opened.named = true;
    opened.name = path;
    // O_APPEND: every write lands at the end, also when several processes
    // trace into one file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        opened.error = systemErrorText(errno);
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.error = systemErrorText(errno);
        ::close(fd);
        return opened;
    }
    g_fd = fd;
    opened.ok = true;
    opened.empty = st.st_size == 0;
    return opened;
}

bool append(std::string_view line, std::string &error) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(g_fd, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = systemErrorText(n < 0 ? errno : ENOSPC);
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
