/*
 * Runs a callable in a forked child that has changed its groups and ids, and brings its string
 * back through a pipe; the exit status tells how far the child got.
 */
#include "harness/as_user.h"

#include <array>
#include <exception>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

constexpr int kReportNotWritten = 4;

} // namespace

bool UserRun::completed() const {
    // A work() that throws a std::exception can still complete: its what() text becomes the
    // report.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool UserRun::becameUser() const {
    return !WIFEXITED(status) || WEXITSTATUS(status) != kCannotBecomeUser;
}

UserRun runAsUser(uid_t uid, gid_t gid, const std::function<std::string()> &work) {
    UserRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return run;
    }
    run.child = ::fork();
    if (run.child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return run;
    }
    if (run.child == 0) {
        ::close(pipeFds[0]);
        // Groups and gid go first: setuid() away from root gives up the right to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(UserRun::kCannotBecomeUser);
        }
        std::string report;
        try {
            report = work();
        } catch (const std::exception &e) {
            report = e.what();
        }
        const bool written =
            ::write(pipeFds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(written ? 0 : kReportNotWritten);
    }
    ::close(pipeFds[1]);
    std::array<char, 512> chunk;
    // Drained before waitpid(): a child whose report overfills the pipe would otherwise block in
    // write() and never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], chunk.data(), chunk.size())) > 0;) {
        run.report.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    run.waited = ::waitpid(run.child, &run.status, 0);
    return run;
}

} // namespace harness
