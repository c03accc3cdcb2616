#include "scenario_file.h"

#include "system_error_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emulator {

std::optional<std::string> readScenarioFile(const std::string &path, std::size_t maxBytes,
                                            std::string &error) {
    // O_NOFOLLOW: a link planted at the path is refused, not followed; not
    // blocking, so that a FIFO without a writer is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = path + ": " +
                (errno == ELOOP ? std::string("a symbolic link (not followed)")
                                : lastSystemErrorText());
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (a scenario is one)";
    } else if (st.st_uid != ::geteuid()) {
        error = path + ": a file of another user (uid " + std::to_string(st.st_uid) + ")";
    } else {
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = path + ": " + lastSystemErrorText();
                text.reset();
                break;
            }
            if (got == 0) {
                break;
            }
            text->append(buffer, static_cast<std::size_t>(got));
            if (text->size() > maxBytes) {
                error = path + ": longer than " + std::to_string(maxBytes) + " bytes";
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

} // namespace emulator
