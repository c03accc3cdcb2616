/*
 * Runs ser2net from a Windows program under Wine, between a loopback TCP port and a serial device.
 * The constructor picks a free port, writes the configuration, starts ser2net through the Unix
 * shell and polls the kernel's socket table until the port listens, with up to five attempts. The
 * shell leaves the process id in a file, and stop() needs it to send SIGTERM, then polls the same
 * table until the listener is gone.
 */
#include "harness/windows_ser2net.h"

#include "harness/windows_emulator.h"
#include "ser2net_config.h"
#include "tcp_table.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness {
namespace {

// A loopback port nobody listens on at this moment (the system's pick).
std::uint16_t freeLoopbackPort() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return 0;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    std::uint16_t port = 0;
    // The address still has port 0, so bind lets the system choose and getsockname reads the
    // choice back; 0 is returned when any step fails.
    if (s != INVALID_SOCKET &&
        ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = ::ntohs(address.sin_port);
    }
    // Closing frees the port for ser2net, but another program may take it first; the constructor's
    // next attempt then picks again.
    if (s != INVALID_SOCKET) {
        ::closesocket(s);
    }
    ::WSACleanup();
    return port;
}

} // namespace

bool listensOnLoopback(std::uint16_t port) {
    std::istringstream table(readUnixFile("/proc/net/tcp"));
    return tableListsLoopbackListener(table, port);
}

WindowsSer2net::WindowsSer2net(const std::string &devicePath, Accepter accepter, int baud)
    : accepter_(accepter) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        base_ = winePrefix() + "/ser2net-" + std::to_string(port_);
        const std::string config = base_ + ".yaml";
        const std::string pidFile = base_ + ".pid";
        {
            // The inner block closes the stream, so the whole configuration is in the file before
            // ser2net starts.
            std::ofstream out(windowsPath(config), std::ios::binary | std::ios::trunc);
            out << ser2netConfig(accepter_ == Accepter::Rfc2217, port_, devicePath, baud);
        }
        ::DeleteFileA(windowsPath(pidFile).c_str());
        // -n -d: in the foreground; -u: no UUCP lock files.
        const std::string command = "PATH=$PATH:/usr/sbin; echo $$ > '" + pidFile +
                                    "'; exec ser2net -n -d -u -c '" + config + "' > '" + base_ +
                                    ".log' 2>&1";
        if (!startUnixShell(command)) {
            throw std::runtime_error("cannot start /bin/sh for ser2net");
        }
        for (int waited = 0; waited < 10000; waited += 10) {
            if (listensOnLoopback(port_)) {
                pid_ = readUnixFile(pidFile);
                while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == '\r')) {
                    pid_.pop_back();
                }
                // A listening port is not enough: without the pid stop() could not end ser2net, so
                // the wait goes on until both are there.
                if (!pid_.empty()) {
                    return;
                }
            }
            ::Sleep(10);
        }
        // A ser2net that runs without listening is ended before the next attempt. The line end is
        // left on, as nothing follows the pid in this command.
        pid_ = readUnixFile(pidFile);
        if (!pid_.empty()) {
            startUnixShell("kill -TERM " + pid_);
        }
    }
    // base_ names the last attempt's port, so only that attempt's log is reported.
    throw std::runtime_error("ser2net does not listen: " + readUnixFile(base_ + ".log"));
}

WindowsSer2net::~WindowsSer2net() {
    stop();
}

std::string WindowsSer2net::url() const {
    return std::string(accepter_ == Accepter::Raw ? "socket" : "rfc2217") +
           "://127.0.0.1:" + std::to_string(port_);
}

// Returns false when the port still listens after about 5 seconds; a repeated call returns true
// without looking again.
bool WindowsSer2net::stop() {
    if (stopped_) {
        return true;
    }
    stopped_ = true;
    startUnixShell("kill -TERM " + pid_);
    for (int waited = 0; waited < 5000; waited += 10) {
        if (!listensOnLoopback(port_)) {
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

} // namespace harness
