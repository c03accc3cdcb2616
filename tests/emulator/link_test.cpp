// The --link of a running emulator belongs to it: a second emulator given the
// same path is refused and leaves the link as it was, and an emulator removes
// at its end only a link that still leads to its own line. A link that leads
// nowhere, or to a terminal no emulator serves, is stale and replaced.
#include "harness/child_program.h"
#include "harness/emulator_process.h"
#include "harness/temp_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using harness::ChildProgram;
using harness::EmulatorProcess;

// Where the symbolic link at path leads; empty if there is none.
std::string linkTarget(const std::string &path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

bool exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Points link at target in one step.
void pointLinkAt(const std::string &link, const std::string &target) {
    const std::string fresh = link + ".new";
    std::filesystem::create_symlink(target, fresh);
    std::filesystem::rename(fresh, link);
}

// An emulator that is expected to refuse its arguments: its exit status and
// what it wrote on standard error.
struct Refusal {
    int status = -1;
    std::string errors;
};

Refusal runRefused(const std::vector<std::string> &args) {
    const std::string errorsPath = harness::uniqueTempPath("link-errors");
    const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(errors, 0);
    const ChildProgram emulator(PRINTER_EMULATOR_PATH, args);
    const pid_t pid =
        emulator.start({ChildProgram::kNullDevice, ChildProgram::kNullDevice, errors});
    ::close(errors);
    Refusal refusal;
    const auto status = harness::waitForEnd(pid, 10s);
    if (!status) {
        ::kill(pid, SIGKILL);
        harness::waitForEnd(pid, 10s);
    } else if (WIFEXITED(*status)) {
        refusal.status = WEXITSTATUS(*status);
    }
    std::FILE *file = std::fopen(errorsPath.c_str(), "r");
    if (file) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            refusal.errors.append(buffer, n);
        }
        std::fclose(file);
    }
    ::unlink(errorsPath.c_str());
    return refusal;
}

class EmulatorLink : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = harness::uniqueTempPath("link");
        ASSERT_TRUE(std::filesystem::create_directory(dir_));
        link = dir_ + "/printer";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string dir_;
    std::string link;
};

TEST_F(EmulatorLink, SecondEmulatorOnTheSameLinkIsRefusedAndTheFirstKeepsIt) {
    std::optional<EmulatorProcess> first(std::in_place, std::vector<std::string>{"--link", link});
    ASSERT_EQ(linkTarget(link), first->path());

    const Refusal second = runRefused({"--link", link});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.errors.find("printer-emulator: link " + link + ": leads to " + first->path() +
                                 ", the line of another emulator that is running\n"),
              std::string::npos)
        << second.errors;
    EXPECT_EQ(linkTarget(link), first->path());

    // The first still serves its line through it, and removes it at its end.
    const int line = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(line, 0);
    ::close(line);
    ASSERT_TRUE(first->stop().has_value());
    first.reset();
    EXPECT_FALSE(exists(link));
}

TEST_F(EmulatorLink, ALinkPointedElsewhereIsLeftWhenTheEmulatorEnds) {
    EmulatorProcess first({"--link", link});
    ASSERT_EQ(linkTarget(link), first.path());
    // Another emulator's link, made by hand while the first runs.
    EmulatorProcess second;
    pointLinkAt(link, second.path());

    ASSERT_TRUE(first.stop().has_value());
    EXPECT_TRUE(first.waitForReport("printer-emulator: link " + link + ": no longer leads to " +
                                    first.path() + "; left as it is"));
    EXPECT_EQ(linkTarget(link), second.path());
}

// Stale links: one to a device gone (an emulator killed), one to a terminal
// that is there but is no emulator's line (the killed emulator's number taken
// by another program).
TEST_F(EmulatorLink, StaleLinkIsReplaced) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminalPath = ::ptsname(terminal);
    const int terminalSlave = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminalSlave, 0);

    for (const std::string &stale : {dir_ + "/ttyUSB-gone", terminalPath}) {
        SCOPED_TRACE(stale);
        pointLinkAt(link, stale);
        EmulatorProcess emulator({"--link", link});
        EXPECT_EQ(linkTarget(link), emulator.path());
        ASSERT_TRUE(emulator.stop().has_value());
    }
    ::close(terminalSlave);
    ::close(terminal);
}

} // namespace
