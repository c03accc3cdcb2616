#include "VirtualDisplay.h"

#include "text/hex_text.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using harness::ChildProcess;

constexpr const char *kServer = "/usr/bin/Xvfb";
constexpr const char *kXauth = "/usr/bin/xauth";

// 16 random bytes in hex, the MIT-MAGIC-COOKIE-1 both sides show; xauth
// takes the digits in either case.
std::string newCookie() {
    std::array<std::uint8_t, 16> bytes{};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::read(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (fd >= 0) {
        ::close(fd);
    }
    if (!read) {
        throw std::runtime_error("no random bytes for the display's cookie");
    }
    return hex_text::toHex(bytes);
}

// Writes an authority file holding cookie for display; xauth's own file
// locking and format, no shell between.
void writeAuthority(const std::string &file, const std::string &display,
                    const std::string &cookie) {
    // Made first, for the owner only; xauth would warn that it is missing.
    const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) {
        throw std::runtime_error("cannot make " + file);
    }
    ::close(made);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(kXauth, kXauth, "-q", "-f", file.c_str(), "add", display.c_str(), ".",
                cookie.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("xauth could not write " + file);
    }
}

} // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::start() {
    if (::access(kServer, X_OK) != 0 || ::access(kXauth, X_OK) != 0) {
        return nullptr;
    }
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/status-throughput-display-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return nullptr;
    }
    std::unique_ptr<VirtualDisplay> display(new VirtualDisplay);
    display->directory_ = pattern;
    try {
        const std::string cookie = newCookie();
        // The server takes every cookie its file holds, whatever display it
        // is written for; the number is known only once the server has it.
        const std::string serverAuthority = pattern + "/server.auth";
        writeAuthority(serverAuthority, ":0", cookie);
        ChildProcess::Setup setup;
        // -displayfd 1: the chosen number on standard output once it takes clients.
        setup.argv = {kServer,   "-displayfd", "1",           "-auth",     serverAuthority,
                      "-screen", "0",          "1024x768x24", "-nolisten", "tcp"};
        setup.quietErrors = true;
        setup.endBySignal = true;
        display->server_ = std::make_unique<ChildProcess>(setup);
        const auto number = display->server_->readLine(std::chrono::seconds(20));
        if (!number || number->empty()) {
            return nullptr;
        }
        display->name_ = ":" + *number;
        writeAuthority(pattern + "/client.auth", display->name_, cookie);
    } catch (const std::runtime_error &) {
        return nullptr;
    }
    return display;
}

VirtualDisplay::~VirtualDisplay() {
    server_.reset();
    for (const char *file : {"/server.auth", "/client.auth", "/client.auth-c", "/client.auth-l",
                             "/server.auth-c", "/server.auth-l"}) {
        ::unlink((directory_ + file).c_str());
    }
    ::rmdir(directory_.c_str());
}

std::vector<std::pair<std::string, std::string>> VirtualDisplay::clientEnvironment() const {
    return {{"DISPLAY", name_}, {"XAUTHORITY", directory_ + "/client.auth"}};
}
