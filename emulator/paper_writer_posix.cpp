#include "paper_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace emulator {
namespace {

// /dev/ptmx, whose every open makes a new pseudo-terminal.
constexpr unsigned kPtyMasterMajor = 5;
constexpr unsigned kPtyMasterMinor = 2;

} // namespace

struct PaperWriter::Output {
    int fd = STDOUT_FILENO;
    bool ownFd = false;    // a description of our own, closed at the end
    int restoreFlags = -1; // the shared description's flags, when changed
    bool socket = false;   // written with send(), which never raises SIGPIPE
};

PaperWriter::PaperWriter() : output_(std::make_unique<Output>()) {
    const int fd = output_->fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        readerGone_ = true; // no standard output: every printout is unprinted
        return;
    }
    if (S_ISSOCK(st.st_mode)) {
        output_->socket = true; // send() is told not to wait, call by call
        return;
    }
    if (S_ISREG(st.st_mode)) {
        return; // a file takes what is written, no reader to wait for
    }
    // A pipe, a FIFO or a terminal: opened anew, the description is ours and
    // may be non-blocking without changing the one the shell shares. Not a
    // pseudo-terminal's master: opened anew, that is another terminal.
    const bool master = S_ISCHR(st.st_mode) && major(st.st_rdev) == kPtyMasterMajor &&
                        minor(st.st_rdev) == kPtyMasterMinor;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own =
        master ? -1 : ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat again {};
    if (own >= 0 && ::fstat(own, &again) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino && again.st_rdev == st.st_rdev) {
        output_->fd = own;
        output_->ownFd = true;
        return;
    }
    if (own >= 0) {
        ::close(own);
    }
    // No /proc (or a FIFO whose reader has gone): the shared description is
    // made non-blocking for our time and given its flags back at the end.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        output_->restoreFlags = flags;
    }
}

PaperWriter::~PaperWriter() {
    if (output_->ownFd) {
        ::close(output_->fd);
    }
    if (output_->restoreFlags >= 0) {
        ::fcntl(output_->fd, F_SETFL, output_->restoreFlags);
    }
}

void PaperWriter::writeSome() {
    while (!pending_.empty()) {
        const std::string &front = pending_.front();
        const char *from = front.data() + frontWritten_;
        const std::size_t left = front.size() - frontWritten_;
        const ssize_t n = output_->socket
                              ? ::send(output_->fd, from, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(output_->fd, from, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // the reader has not taken the last ones yet
        }
        if (n <= 0) {
            // The reader has gone (EPIPE: SIGPIPE is ignored) or the output
            // failed: what waits is lost, and so is every later printout.
            readerGone_ = true;
            dropPending();
            return;
        }
        frontWritten_ += static_cast<std::size_t>(n);
        if (frontWritten_ == front.size()) {
            pendingBytes_ -= front.size();
            frontWritten_ = 0;
            pending_.pop_front();
        }
    }
}

void PaperWriter::addPollFds(std::vector<pollfd> &fds) {
    if (!pending_.empty()) {
        fds.push_back({output_->fd, POLLOUT, 0});
    }
}

void PaperWriter::serve(std::span<const pollfd> fds) {
    if (!fds.empty() && fds[0].revents != 0) {
        writeSome();
    }
}

void PaperWriter::finish() {
    endPrintout();
    writeSome();
    dropPending();
}

} // namespace emulator
