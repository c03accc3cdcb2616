#include "emulator_line.h"

#include "protocol/line_speeds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    if (!linkPath_.empty()) {
        ::unlink(linkPath_.c_str());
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
    if (slaveFd_ >= 0) {
        makeRaw(slaveFd_, B9600);
    }
    return true;
}

bool EmulatorLine::makeLink(const std::string &linkPath) {
    // A link left by an earlier emulator is replaced; anything else at the
    // path is not.
    struct stat st {};
    if (::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(linkPath.c_str());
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
