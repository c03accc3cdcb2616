#include "emulator_line.h"

#include "line_speeds/termios_speeds.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {
namespace {

bool makeRaw(int fd, speed_t speed) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
           ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Marks the tty open on fd as an emulator's line for as long as this open
// file lives: a write lock on the whole device, an open-file-description lock
// so that no other open of the same tty in this process drops it. It is a
// record lock, which the library's and the relay's flock() of the port never
// meet, so they open the line as before. Another emulator asked to link to the
// tty finds the lock and leaves the link alone; a tty whose emulator ended has
// none, whoever has the device's number now. A device whose owner has gone
// (the pseudo-terminal of an emulator killed) cannot be opened at all.
bool markAsEmulatorLine(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the link at linkPath leads to the line of a running emulator other
// than this one (whose own tty is ours). Only a character device is opened,
// without waiting and without becoming our terminal.
bool leadsToAnotherEmulator(const std::string &linkPath, dev_t ours) {
    struct stat st {};
    if (::stat(linkPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev == ours) {
        return false;
    }
    const int fd = ::open(linkPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false; // gone, its far end closed, or not ours to open
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// Where the symbolic link at path points, or nothing if it is not one.
std::optional<std::string> linkTarget(const std::string &path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

} // namespace

std::unique_ptr<EmulatorLine> EmulatorLine::open(const Options &options) {
    std::unique_ptr<EmulatorLine> line(new EmulatorLine);
    const bool opened = options.devicePath.empty()
                            ? line->openPseudoTerminal()
                            : line->openDevice(options.devicePath, options.deviceBaud);
    if (!opened || (!options.linkPath.empty() && !line->makeLink(options.linkPath))) {
        return nullptr;
    }
    return line;
}

EmulatorLine::~EmulatorLine() {
    // Only a link that still leads to this line is ours to remove: anyone
    // may have pointed it elsewhere meanwhile. POSIX has no "unlink if it
    // still reads so"; between the readlink and the unlink a link put there
    // by hand would be removed in its place. No emulator can do so: the line
    // is still open and marked here, so another is refused the link until
    // after the unlink.
    if (!linkPath_.empty()) {
        if (linkTarget(linkPath_) == devicePath_) {
            ::unlink(linkPath_.c_str());
        } else {
            std::fprintf(stderr,
                         "printer-emulator: link %s: no longer leads to %s; left as it is\n",
                         linkPath_.c_str(), devicePath_.c_str());
        }
    }
    if (slaveFd_ >= 0) {
        ::close(slaveFd_);
    }
    if (lineFd_ >= 0) {
        ::close(lineFd_);
    }
}

ssize_t EmulatorLine::write(std::span<const std::uint8_t> bytes) {
    return ::write(lineFd_, bytes.data(), bytes.size());
}

bool EmulatorLine::openDevice(const std::string &path, int baud) {
    devicePath_ = path;
    lineFd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lineFd_ < 0) {
        std::fprintf(stderr, "printer-emulator: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // The same lock as the printer-link library takes: one program on the
    // line, and the kernel frees it whenever the holder ends.
    if (::flock(lineFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            std::fprintf(stderr, "printer-emulator: %s: the port is in use by another program\n",
                         path.c_str());
        } else {
            std::fprintf(stderr, "printer-emulator: %s: cannot lock the port: %s\n", path.c_str(),
                         std::strerror(errno));
        }
        return false;
    }
    if (!markAsEmulatorLine(lineFd_)) {
        std::fprintf(stderr, "printer-emulator: %s: cannot mark the line as taken: %s\n",
                     path.c_str(), std::strerror(errno));
        return false;
    }
    // parseOptions took only speeds of the table.
    if (!makeRaw(lineFd_, *line_speeds::codeFor(baud))) {
        std::fprintf(stderr, "printer-emulator: %s: cannot set %d baud: %s\n", path.c_str(), baud,
                     std::strerror(errno));
        return false;
    }
    return true;
}

bool EmulatorLine::openPseudoTerminal() {
    lineFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lineFd_ < 0 || ::grantpt(lineFd_) != 0 || ::unlockpt(lineFd_) != 0) {
        std::perror("printer-emulator: pseudo-terminal");
        return false;
    }
    devicePath_ = ::ptsname(lineFd_);
    slaveFd_ = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd_ < 0 || !markAsEmulatorLine(slaveFd_)) {
        std::fprintf(stderr, "printer-emulator: %s: %s\n", devicePath_.c_str(),
                     std::strerror(errno));
        return false;
    }
    makeRaw(slaveFd_, B9600);
    return true;
}

bool EmulatorLine::makeLink(const std::string &linkPath) {
    // A link left by an earlier emulator is replaced; one that leads to the
    // line of an emulator still running is refused, as a taken port is;
    // anything else at the path is not touched.
    struct stat ownLine {};
    ::fstat(slaveFd_ >= 0 ? slaveFd_ : lineFd_, &ownLine);
    if (const auto target = linkTarget(linkPath)) {
        if (leadsToAnotherEmulator(linkPath, ownLine.st_rdev)) {
            std::fprintf(stderr,
                         "printer-emulator: link %s: leads to %s, the line of another emulator "
                         "that is running\n",
                         linkPath.c_str(), target->c_str());
            return false;
        }
        // Removed only if it still reads as it did when found stale: a link
        // another emulator made meanwhile stays, and ours then fails below.
        if (linkTarget(linkPath) == target) {
            ::unlink(linkPath.c_str());
        }
    }
    if (::symlink(devicePath_.c_str(), linkPath.c_str()) != 0) {
        std::fprintf(stderr, "printer-emulator: link %s: %s\n", linkPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    linkPath_ = linkPath;
    return true;
}

} // namespace emulator
