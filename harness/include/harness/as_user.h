// A piece of work run by another user: in a child process that drops root for
// that user, without any supplementary group.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace harness {

struct UserRun {
    // Why the child could not become the user.
    static constexpr int kCannotBecomeUser = 3;

    pid_t child = -1;   // -1: no child (no pipe or no fork)
    pid_t waited = -1;  // what waiting for it returned: child once it is reaped
    std::string report; // what the work returned (an exception's text)
    int status = 0;     // the child's wait status
    // The child became the user and handed its whole report back.
    bool completed() const;
    bool becameUser() const;
};

// Runs work in a forked child as uid:gid and returns its report with the
// child's status, once the child has ended. The caller must be root; the child allocates, so the
// caller should hold no lock another of its threads may take.
UserRun runAsUser(uid_t uid, gid_t gid, const std::function<std::string()> &work);

} // namespace harness
