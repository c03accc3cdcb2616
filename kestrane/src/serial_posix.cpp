// POSIX termios backend of the serial line: non-blocking descriptor, poll()
// with deadlines, flock() so that no other program shares the line.
#include "serial_port.h"

#include "line_speeds/termios_speeds.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kestrane {
namespace {

// Waits for events on fd until deadline; returns the revents, 0 on time-out,
// -1 on a failure of poll itself.
int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsUntil(deadline));
        if (n > 0) {
            return p.revents;
        }
        if (n == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

class PosixSerialPort final : public SerialPort {
  public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    ~PosixSerialPort() override {
        // Unsent bytes would make close() wait for them on a real line.
        ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
    }
    PosixSerialPort(const PosixSerialPort &) = delete;
    PosixSerialPort &operator=(const PosixSerialPort &) = delete;

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                return {IoStatus::Failed, done, errno};
            }
            const int revents = waitFor(fd_, POLLOUT, deadline);
            if (revents == 0) {
                return {IoStatus::TimedOut, done, 0};
            }
            if (revents < 0) {
                return {IoStatus::Failed, done, errno};
            }
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && !(revents & POLLOUT)) {
                return {IoStatus::Failed, done, EIO};
            }
        }
        return {IoStatus::Ok, done, 0};
    }

    // Waits first, then reads: the caller asks for bytes when it expects more,
    // so a read before the wait would nearly always find nothing and cost a
    // system call for it.
    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        for (;;) {
            const int revents = waitFor(fd_, POLLIN, deadline);
            if (revents == 0) {
                return {IoStatus::TimedOut, 0, 0};
            }
            if (revents < 0) {
                return {IoStatus::Failed, 0, errno};
            }
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && !(revents & POLLIN)) {
                return {IoStatus::Failed, 0, EIO};
            }
            const ssize_t n = ::read(fd_, into.data(), into.size());
            if (n > 0) {
                return {IoStatus::Ok, static_cast<std::size_t>(n), 0};
            }
            if (n == 0) {
                return {IoStatus::Failed, 0, EIO}; // hang-up
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return {IoStatus::Failed, 0, errno};
        }
    }

    // One read that finds nothing is the whole cost when the line holds no
    // stale bytes, which is nearly always. When it does hold some, tcflush
    // also drops what the kernel has received and not yet handed on (its
    // buffer work, a backlog beyond the line discipline's buffer); it is far
    // dearer than a read, since on a pseudo-terminal it waits for that work.
    // The bytes read are handed back; those tcflush drops are not.
    std::span<const std::uint8_t> discardInput() override {
        const ssize_t n = ::read(fd_, stale_.data(), stale_.size());
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return {};
        }
        ::tcflush(fd_, TCIFLUSH);
        return {stale_.data(), n > 0 ? static_cast<std::size_t>(n) : 0};
    }
    void discardOutput() override { ::tcflush(fd_, TCOFLUSH); }

  private:
    int fd_;
    std::array<std::uint8_t, 256> stale_{}; // what discardInput read last
};

OpenFailure classifyOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return OpenFailure::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::NoPermission;
    case EBUSY:
        return OpenFailure::InUse;
    default:
        return OpenFailure::OpenFailed;
    }
}

// A user's or group's name, its number when it has none.
std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// Whether this process has gid as its own group or a supplementary one.
bool processHasGroup(gid_t gid) {
    if (::getegid() == gid) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the account behind this process's user is a member of gid as the
// account database says now: a user added to a group keeps the groups of the
// login until logging in again.
bool accountHasGroup(gid_t gid, char *const *groupMembers, const std::string &user, gid_t primary) {
    if (primary == gid) {
        return true;
    }
    for (char *const *member = groupMembers; member != nullptr && *member != nullptr; ++member) {
        if (user == *member) {
            return true;
        }
    }
    return false;
}

// Who may open the device at path, empty when it cannot even be looked at.
DeviceAccess deviceAccess(const std::string &path) {
    DeviceAccess access;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return access;
    }
    access.known = true;
    access.mode = st.st_mode & 07777;
    access.owner = userName(st.st_uid);
    access.ownerIsRoot = st.st_uid == 0;
    access.processIsOwner = ::geteuid() == st.st_uid;
    access.processInGroup = processHasGroup(st.st_gid);

    std::vector<char> userBuffer(16384);
    passwd account{};
    passwd *me = nullptr;
    const bool haveAccount =
        ::getpwuid_r(::geteuid(), &account, userBuffer.data(), userBuffer.size(), &me) == 0 &&
        me != nullptr;
    std::vector<char> buffer(65536);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        access.group = found->gr_name;
        if (haveAccount) {
            access.accountInGroup =
                accountHasGroup(st.st_gid, found->gr_mem, me->pw_name, me->pw_gid);
        }
    } else {
        access.group = std::to_string(st.st_gid);
        access.accountInGroup = haveAccount && me->pw_gid == st.st_gid;
    }
    return access;
}

OpenResult failWith(int fd, OpenFailure failure, int error) {
    ::close(fd);
    return {nullptr, failure, error};
}

} // namespace

bool isSupportedSpeed(int baud) {
    return line_speeds::codeFor(baud).has_value();
}

OpenResult openSerialPort(const std::string &path, int baud) {
    const std::optional<speed_t> speed = line_speeds::codeFor(baud);
    if (!speed) {
        return {nullptr, OpenFailure::SetupFailed, EINVAL};
    }

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        OpenResult failed{nullptr, classifyOpenError(error), error};
        if (failed.failure == OpenFailure::NoPermission) {
            failed.access = deviceAccess(path);
        }
        return failed;
    }
    if (!::isatty(fd)) {
        return failWith(fd, OpenFailure::NotTty, errno);
    }
    // One program on the line: flock holds for root too, and the kernel frees
    // it whenever the holder closes the line or ends, however it ends.
    // (TIOCEXCL would outlive its holder on a pseudo-terminal and shut out
    // every later open by an ordinary user.) A program that sets TIOCEXCL
    // itself still refuses our open with EBUSY, which is "in use" as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return failWith(fd, error == EWOULDBLOCK ? OpenFailure::InUse : OpenFailure::OpenFailed,
                        error);
    }

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return failWith(fd, OpenFailure::SetupFailed, errno);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return failWith(fd, OpenFailure::SetupFailed, errno);
    }
    ::tcflush(fd, TCIOFLUSH);
    return {std::make_unique<PosixSerialPort>(fd), OpenFailure::None, 0};
}

} // namespace kestrane
