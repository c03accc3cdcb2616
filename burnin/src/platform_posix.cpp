/*
 * Runs a copy of this program as a child with two pipes, and turns stop signals into a flag that
 * loops can poll. The parent reads the child's output until it ends, asks it to stop by closing
 * its input, and collects its status with wait(), after which the pid is forgotten. Destroying the
 * object kills a child not yet waited for. The remaining functions wrap single system calls for
 * the terminal, for creating and replacing files, and for device names.
 */
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace burnin::platform {

struct ChildProcess::Handles {
    pid_t pid = -1;
    int input = -1;  // its standard input, ours to write
    int output = -1; // its standard output, ours to read
};

namespace {

// Written from a signal handler, hence this type; 0 means no signal yet, as no signal has that
// number.
volatile std::sig_atomic_t g_stopSignal = 0;

// Keeps the first signal, so a later SIGTERM does not change the name given for a stop begun by
// SIGINT.
void noteStopSignal(int signalNumber) {
    if (g_stopSignal == 0) {
        g_stopSignal = signalNumber;
    }
}

// Resets the descriptor to -1, so closing twice does nothing. Without that, a second close could
// hit an unrelated file that was given the same number.
void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

std::vector<std::string> commandLineArguments(int argc, char **argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string> &args,
                                                  std::string &error) {
    char self[4096];
    // readlink does not terminate the text, so one byte is kept back for the zero added below.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("nie można ustalić ścieżki programu: ") + std::strerror(errno);
        return nullptr;
    }
    self[length] = '\0';
    // Close-on-exec, so that no other child inherits this one's pipes (its
    // input would never end while a sibling held it open).
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        ::close(toChild[0]);
        ::close(toChild[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so only descriptors 0 and 1 of the pipes
    // live on in the child.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<std::string> all = {self};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must not grow or move before the spawn.
    std::vector<char *> argv;
    for (std::string &arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the message below uses spawned and not
    // errno.
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    // The child's ends are closed here whether or not it started. If this process kept the write
    // end of the output pipe, read() would never see the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        error = std::string("nie można uruchomić procesu portu: ") + std::strerror(spawned);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    handles->pid = pid;
    handles->input = toChild[1];
    handles->output = fromChild[0];
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handles)));
}

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Kills before waiting, since a child that ignores its closed input would block the destructor.
// The wait also keeps it from staying behind as a zombie.
ChildProcess::~ChildProcess() {
    closeFd(handles_->input);
    closeFd(handles_->output);
    if (handles_->pid > 0) {
        ::kill(handles_->pid, SIGKILL);
        wait();
    }
}

// A signal during the wait only restarts the read. Other errors look like the end of output, so
// the caller has one case to handle.
std::size_t ChildProcess::read(char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(handles_->output, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

void ChildProcess::askToStop() {
    closeFd(handles_->input);
}

void ChildProcess::kill() {
    // The check matters: kill() with -1 would signal every process this user may signal.
    if (handles_->pid > 0) {
        ::kill(handles_->pid, SIGKILL);
    }
}

// Gives the status once; later calls return -1. A child ended by a signal gives 128 plus its
// number, so SIGKILL (9) gives 137.
int ChildProcess::wait() {
    if (handles_->pid <= 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(handles_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    handles_->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume where they can, so a stop does not show up as a failed read
    // or write elsewhere.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A parent that has gone must not end a child mid-report: its writes fail.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() {
    return g_stopSignal != 0;
}

std::string stopSignalName() {
    switch (g_stopSignal) {
    case 0:
        return {};
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "signal " + std::to_string(g_stopSignal);
    }
}

void waitForInputEnd() {
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// Nothing to do: POSIX streams do not translate line ends.
void prepareChildOutput() {}

bool liveTerminal() {
    const char *term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && term && std::strcmp(term, "dumb") != 0;
}

int terminalColumns() {
    winsize size{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool createNewFile(const std::filesystem::path &path, std::string &error) {
    // O_EXCL makes the open fail if the name exists, even as a dangling link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool replaceFile(const std::filesystem::path &from, const std::filesystem::path &target,
                 std::string &error) {
    // rename() replaces the target in one step but only within one file system, so both paths must
    // lie on the same one.
    if (std::rename(from.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Ports count from 1 and ttyS devices from 0: port 1 is /dev/ttyS0.
std::string defaultDevice(int port) {
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace burnin::platform
