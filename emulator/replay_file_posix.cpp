#include "replay_file.h"

#include "system_error_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emulator {

std::unique_ptr<ReplayFile> ReplayFile::open(const std::string &path, std::string &error) {
    // Not blocking, so that a FIFO without a writer is refused rather than
    // waited on; no controlling terminal taken from a tty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + lastSystemErrorText();
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (a trace is one)";
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ReplayFile>(new ReplayFile(fd));
}

ReplayFile::~ReplayFile() {
    ::close(static_cast<int>(handle_));
}

long ReplayFile::read(char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(got);
    }
}

} // namespace emulator
