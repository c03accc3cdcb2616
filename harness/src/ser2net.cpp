#include "harness/ser2net.h"

#include "harness/child_program.h"
#include "harness/clock.h"
#include "harness/temp_path.h"
#include "ser2net_config.h"
#include "tcp_table.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace harness {
namespace {

using namespace std::chrono_literals;

std::string ser2netPath() {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/local/sbin";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) {
            continue;
        }
        const std::string candidate = dir + "/ser2net";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A loopback port nobody listens on at this moment (the system's pick).
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Whether a socket listens on 127.0.0.1:port, read from the kernel's table
// rather than by connecting: a connection would make ser2net open the tty.
bool listensOnLoopback(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    return tableListsLoopbackListener(table, port);
}

} // namespace

bool Ser2net::installed() {
    return !ser2netPath().empty();
}

Ser2net::Ser2net(const std::string &device, Accepter accepter, int baud)
    : accepter_(accepter), dir_(uniqueTempPath("ser2net")), device_(device), baud_(baud) {
    if (::mkdir(dir_.c_str(), 0700) != 0) {
        throw std::runtime_error("ser2net: cannot make " + dir_);
    }
    config_ = dir_ + "/ser2net.yaml";
    logPath_ = dir_ + "/ser2net.log";
    // Another program may take the port picked between the pick and ser2net's
    // bind: then pick again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        if (port_ != 0 && start()) {
            return;
        }
    }
    const std::string why = log();
    ::unlink(config_.c_str());
    ::unlink(logPath_.c_str());
    ::rmdir(dir_.c_str());
    throw std::runtime_error("ser2net does not listen: " + why);
}

Ser2net::~Ser2net() {
    stop();
    ::unlink(config_.c_str());
    ::unlink(logPath_.c_str());
    ::rmdir(dir_.c_str());
}

std::string Ser2net::url() const {
    return std::string(accepter_ == Accepter::Raw ? "socket" : "rfc2217") +
           "://127.0.0.1:" + std::to_string(port_);
}

bool Ser2net::start() {
    {
        std::ofstream config(config_, std::ios::trunc);
        config << ser2netConfig(accepter_ == Accepter::Rfc2217, port_, device_, baud_);
        if (!config) {
            return false;
        }
    }
    const std::string program = ser2netPath();
    if (program.empty()) {
        return false;
    }
    // -n -d: in the foreground, its reports on standard output; -u: no UUCP
    // lock files, which an ordinary user may not write.
    const ChildProgram child(program, {"-n", "-d", "-u", "-c", config_});
    const int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) {
        return false;
    }
    pid_ = child.start({ChildProgram::kNullDevice, logFd, logFd});
    ::close(logFd);
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (listensOnLoopback(port_)) {
            return true;
        }
        if (waitForEnd(pid_, 0ms)) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    stop();
    return false;
}

void Ser2net::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!waitForEnd(pid_, 5s)) {
        ::kill(pid_, SIGKILL);
        waitForEnd(pid_, 5s);
    }
    pid_ = -1;
}

bool Ser2net::restart() {
    stop();
    // The port may still be held for a moment by the socket it closed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (start()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string Ser2net::log() const {
    std::ifstream in(logPath_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace harness
