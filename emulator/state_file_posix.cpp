#include "state_file.h"

#include "system_error_text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emulator {
namespace {

// The folder that holds path, for the file beside it and its fsync.
std::string folderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

StateRead readStateFile(const std::string &path, std::size_t limit, std::string &text,
                        std::string &error) {
    // O_NOFOLLOW: a symbolic link planted at path is refused, not followed;
    // O_NONBLOCK: a FIFO is refused below rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return StateRead::Missing;
        }
        error = path + ": " +
                (errno == ELOOP ? std::string("a symbolic link (not followed; a state is a file)")
                                : lastSystemErrorText());
        return StateRead::Refused;
    }
    struct stat st {};
    StateRead result = StateRead::Refused;
    if (::fstat(fd, &st) != 0) {
        error = path + ": " + lastSystemErrorText();
    } else if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (a state is one)";
    } else if (st.st_uid != ::geteuid()) {
        // root too: a state another user left is not taken over.
        error =
            path + ": a file of another user (uid " + std::to_string(st.st_uid) + "); not taken";
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = path + ": longer than " + std::to_string(limit) +
                " bytes, more than the emulator writes";
    } else {
        text.assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        for (;;) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = path + ": " + lastSystemErrorText();
                break;
            }
            done += static_cast<std::size_t>(got);
            if (got == 0 || done == text.size()) {
                text.resize(done);
                result = StateRead::Read;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

bool replaceStateFile(const std::string &path, const std::string &text, std::string &error) {
    const std::string folder = folderOf(path);
    // mkstemp makes a new file of the user's own (O_EXCL: never one planted).
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot make a file beside it: " + lastSystemErrorText();
        return false;
    }
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written) {
        error = path + ": cannot write " + temporary + ": " + lastSystemErrorText();
    }
    if (::close(fd) != 0 && written) {
        error = path + ": cannot write " + temporary + ": " + lastSystemErrorText();
        written = false;
    }
    // rename replaces a symbolic link at path itself; it never follows one.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot replace it: " + lastSystemErrorText();
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name lasts once the folder's entry is on the disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        error = folder + ": cannot make the new state lasting: " + lastSystemErrorText();
        if (dir >= 0) {
            ::close(dir);
        }
        return false;
    }
    ::close(dir);
    return true;
}

} // namespace emulator
