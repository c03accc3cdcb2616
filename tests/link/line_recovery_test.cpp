// A lost line comes back by itself: the real printer-link library over
// pseudo-terminals against the printer emulator, reached through a symbolic
// link as a USB adapter's device is. The emulator is killed and started again
// on the same link while the port stays open; the port closed meanwhile; the
// device gone for good in each way a reopen can fail.
//
// Before the emulator is killed, its link is pointed at the way the line is
// to fail (nothing, /dev/null, a terminal another program holds): the killed
// emulator's own terminal would do only until another program gets a
// terminal of the same number (the suite runs tests side by side), and a
// reopen would then take someone else's line.
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::EmulatorProcess;
using harness::library::lastError;
using harness::library::openOn;
using harness::library::statusByte;
using harness::library::statusRequest;

// The texts in Windows-1250, as IsError gives them.
const std::string kLineErrorStart = "B\xB3\xB9"
                                    "d linii na porcie COM1 (";
const std::string kLostAndRetried = " utracona, ponawiam po\xB3\xB9"
                                    "czenie: ";

std::string lostText(const std::string &device) {
    return "Linia portu COM1 (" + device + ")" + kLostAndRetried;
}

// A directory of its own under $TMPDIR (or /tmp), removed at the end.
class TempDir {
  public:
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/recovery-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Points link at target in one step: a reopen never finds no link at all.
void pointLinkAt(const std::string &link, const std::string &target) {
    const std::string fresh = link + ".new";
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(target, fresh);
    std::filesystem::rename(fresh, link);
}

// A pseudo-terminal that this process holds as another program would: its
// terminal side open and locked.
class HeldTerminal {
  public:
    HeldTerminal() {
        char name[128] = {};
        EXPECT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
        EXPECT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldTerminal() {
        ::close(slave_);
        ::close(master_);
    }
    HeldTerminal(const HeldTerminal &) = delete;
    HeldTerminal &operator=(const HeldTerminal &) = delete;
    const std::string &path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Both time-outs are 1 s: no request may take longer than the two together.
constexpr auto kRequestDeadline = 2s;

// A request to a lost line that does not come back: 28 with the lost line's
// text, within the request's deadline. The text is whole: why the reopen
// failed and nothing after it (no advice to point the port at another
// device, which worked a moment ago).
void expectLostRequest(const std::string &device, const std::string &reason) {
    const auto started = Clock::now();
    EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
    EXPECT_LT(Clock::now() - started, kRequestDeadline);
    const auto error = lastError();
    EXPECT_EQ(error.number, KESTRANE_IO_ERROR);
    EXPECT_EQ(error.text, lostText(device) + reason);
}

class LineRecovery : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
    }

    TempDir dir;
    const std::string link = dir.file("printer");
    const std::string gone = dir.file("ttyUSB-gone");
};

TEST_F(LineRecovery, EmulatorKilledMidRequestAndStartedAgainIsReachedWithoutAReopen) {
    auto first = std::make_unique<EmulatorProcess>(
        std::vector<std::string>{"--link", link, "--delay", "300"});
    ASSERT_EQ(openOn(link), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(statusByte(), 32);
    }

    // Killed while it holds a request: the request fails as the line's failure.
    pointLinkAt(link, gone);
    std::thread killer([&first] {
        std::this_thread::sleep_for(100ms);
        first->signal(SIGKILL);
    });
    const auto started = Clock::now();
    EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
    EXPECT_LT(Clock::now() - started, kRequestDeadline);
    killer.join();
    first->killNow();
    EXPECT_EQ(lastError().text.rfind(kLineErrorStart + link + "), sekwencja 91 (tryb 2): ", 0), 0u)
        << lastError().text;

    // Meanwhile every request tries the device once, and says so.
    for (int i = 0; i < 20; ++i) {
        expectLostRequest(link, "urz\xB9"
                                "dzenie nie istnieje (brak pliku lub katalogu, errno 2)");
    }

    // The same link again: the next request is answered, with no open.
    EmulatorProcess second({"--link", link});
    constexpr int kAfterReturn = 25;
    for (int i = 0; i < kAfterReturn; ++i) {
        ASSERT_EQ(statusByte(), 32) << "request " << i + 1 << ": " << lastError().text;
    }
    EXPECT_EQ(lastError().number, 0);
    EXPECT_EQ(lastError().text, "");
    const auto tally = second.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, static_cast<unsigned>(kAfterReturn));
    EXPECT_EQ(tally->clean, static_cast<unsigned>(kAfterReturn));
}

TEST_F(LineRecovery, AfterACloseNothingReconnectsAndANewOpenStartsAfresh) {
    auto first = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--link", link});
    ASSERT_EQ(openOn(link), 0);
    ASSERT_EQ(statusRequest(), KESTRANE_OK);
    pointLinkAt(link, gone);
    first->killNow();
    EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
    expectLostRequest(link, "urz\xB9"
                            "dzenie nie istnieje (brak pliku lub katalogu, errno 2)");
    UnInitializePort();

    EmulatorProcess second({"--link", link});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(statusRequest(), KESTRANE_PORT_NOT_OPEN);
        EXPECT_EQ(lastError().text, "Port nie jest otwarty (sekwencja 91)");
    }
    auto tally = second.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 0u);

    ASSERT_EQ(openOn(link), 0);
    EXPECT_EQ(statusByte(), 32);
    tally = second.tally();
    ASSERT_TRUE(tally);
    EXPECT_EQ(tally->requests, 1u);
}

// Every way the reopen can fail: each request still fails at once, within
// its deadline, with why the device could not be opened.
TEST_F(LineRecovery, LineGoneForGoodFailsEveryRequestFastWithTheReason) {
    const HeldTerminal held;
    struct Case {
        const char *name;
        std::string target;
        std::string reason;
    };
    const Case cases[] = {
        {"device gone", gone,
         "urz\xB9"
         "dzenie nie istnieje (brak pliku lub katalogu, errno 2)"},
        {"not a serial line", "/dev/null",
         "to nie jest port szeregowy (urz\xB9"
         "dzenie nie jest terminalem, errno 25)"},
        {"held by another program", held.path(),
         "port jest zaj\xEAty przez inny program (zas\xF3"
         "b chwilowo niedost\xEApny, errno 11)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emulator({"--link", link});
        ASSERT_EQ(openOn(link), 0);
        ASSERT_EQ(statusRequest(), KESTRANE_OK);
        pointLinkAt(link, c.target);
        emulator.killNow();
        EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
        EXPECT_EQ(lastError().text.rfind(kLineErrorStart, 0), 0u) << lastError().text;
        for (int i = 0; i < 200; ++i) {
            expectLostRequest(link, c.reason);
        }
        UnInitializePort();
    }
}

// However long the device's name, the text fits the caller's block and still
// says that the line was lost, and why the reopen failed, shortened.
TEST_F(LineRecovery, LostLineTextFitsTheBlock) {
    struct Case {
        const char *name;
        std::size_t linkLength; // of the device's whole path, whatever $TMPDIR is
        bool pathWhole;
    };
    // The fixed words take 51 bytes and the reason 51: a path of 160 leaves
    // the reason too little room, one of 300 the path as well.
    for (const Case &c :
         {Case{"reason shortened", 160, true}, Case{"path shortened", 300, false}}) {
        SCOPED_TRACE(c.name);
        const std::string suffix = "/printer";
        ASSERT_LT(dir.file("").size() + suffix.size(), c.linkLength) << "$TMPDIR too long";
        const std::size_t dirLength = c.linkLength - dir.file("").size() - suffix.size();
        const std::string longDir =
            dir.file(std::string(std::min<std::size_t>(dirLength, 250), 'd'));
        std::filesystem::create_directory(longDir);
        std::string longLink = longDir;
        if (dirLength > 250) {
            longLink += "/" + std::string(dirLength - 251, 'e');
            std::filesystem::create_directory(longLink);
        }
        longLink += suffix;
        ASSERT_EQ(longLink.size(), c.linkLength);
        EmulatorProcess emulator({"--link", longLink});
        ASSERT_EQ(openOn(longLink), 0);
        ASSERT_EQ(statusRequest(), KESTRANE_OK);
        pointLinkAt(longLink, gone);
        emulator.killNow();
        EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
        EXPECT_EQ(statusRequest(), KESTRANE_IO_ERROR);
        const std::string text = lastError().text;
        EXPECT_LE(text.size(), 255u);
        EXPECT_EQ(text.rfind("Linia portu COM1 (", 0), 0u) << text;
        EXPECT_NE(text.find("/printer)" + kLostAndRetried +
                            "urz\xB9"
                            "dzenie nie istnieje"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("(" + longLink + ")") != std::string::npos, c.pathWhole) << text;
        EXPECT_EQ(text.back(), '\x85') << text; // the ellipsis of what was cut
        UnInitializePort();
    }
}

} // namespace
