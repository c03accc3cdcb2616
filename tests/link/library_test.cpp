// The printer-link library through its four C functions, over real
// pseudo-terminals: the printer emulator at the far end, or a scripted peer
// where a test needs exact bytes or timing on the line.
#include "harness/as_user.h"
#include "harness/clock.h"
#include "harness/emulator_process.h"
#include "harness/frames.h"
#include "harness/library_calls.h"
#include "harness/scripted_line.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"
#include "text/cp1250.h"
#include "wire/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::EmulatorProcess;
using harness::ScriptedLine;
using harness::library::Blocks;
using harness::library::LastError;
using harness::library::openOn;
using harness::library::send;

// A new file under the tests' temporary directory, removed with this object: a
// fixed name there would be shared with other runs and other users (a file
// root left behind cannot be written by anyone else).
class TempFile {
  public:
    // mkstemp creates the file at once and writes the unique suffix over the six X characters
    // inside the string's own buffer. The name is therefore built as a modifiable string and
    // copied to path_ only after the call. A failure is recorded with EXPECT, because the ASSERT
    // macros return from the function and cannot be used in a constructor.
    explicit TempFile(const std::string &stem) {
        std::string name = ::testing::TempDir() + stem + "-XXXXXX";
        const int fd = ::mkstemp(name.data());
        EXPECT_GE(fd, 0) << name;
        if (fd >= 0) {
            ::close(fd);
        }
        path_ = name;
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    // A copy would unlink the same path a second time, and the first of the two to go would remove
    // the file while the other still names it.
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// The harness's lastError(), checked at every call for what it reports
// beside the error itself.
LastError lastError() {
    const LastError error = harness::library::lastError();
    EXPECT_TRUE(error.pointerKept); // the caller's pointer stays as it was
    return error;
}

class Library : public ::testing::Test {
  protected:
    // The open port and the last error belong to the process, not to a handle, so each test has to
    // give them back. GoogleTest runs this after a failed ASSERT too, which is why the tests do
    // not close the port themselves. Closing when nothing is open is allowed.
    void TearDown() override {
        UnInitializePort();
        ::unsetenv("KESTRANE_COM1");
        ::unsetenv("KESTRANE_COM2");
    }
};

// ---- opening -------------------------------------------------------------

// Devices that are no terminal; the arguments out of range are in
// library_on_emulator_test.cpp.
TEST_F(Library, OpenFailuresNameThePortAndTheReason) {
    const TempFile notATty("kestrane-not-a-tty");
    const std::string &regularFile = notATty.path();
    std::ofstream(regularFile) << "x";

    struct Case {
        const char *name;
        int port;
        std::string path;
        int baud;
        int timeout;
        int number;
        std::string textPart;
    };
    const Case cases[] = {
        {"missing", 1, "/nonexistent/ttyX", 9600, 1, KESTRANE_OPEN_MISSING,
         "Port COM1 (/nonexistent/ttyX): urz\xB9"
         "dzenie nie istnieje (brak pliku lub katalogu, errno 2)"},
        {"dev null", 1, "/dev/null", 9600, 1, KESTRANE_OPEN_NOT_TTY,
         "Port COM1 (/dev/null): to nie jest port szeregowy"},
        {"regular file", 1, regularFile, 9600, 1, KESTRANE_OPEN_NOT_TTY, "nie jest port szeregowy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("KESTRANE_COM1", c.path.c_str(), 1);
        ::setenv("KESTRANE_COM257", c.path.c_str(), 1);
        const int result = iInitializePort(c.port, c.baud, c.timeout, c.timeout);
        EXPECT_EQ(result, c.number);
        const LastError error = lastError();
        EXPECT_EQ(error.number, c.number);
        EXPECT_NE(error.text.find(c.textPart), std::string::npos) << error.text;
        // Nothing is open after a failed open.
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
    }
    ::unsetenv("KESTRANE_COM257");
}

// The maximum time-out is taken, one second more of either is refused.
TEST_F(Library, TimeoutsUpToTheMaximumOpenAndNoFurther) {
    EmulatorProcess emulator;
    ::setenv("KESTRANE_COM1", emulator.path().c_str(), 1);
    struct Case {
        int timeoutA;
        int timeoutB;
        int result;
    };
    const Case cases[] = {
        {KESTRANE_MAX_TIMEOUT, KESTRANE_MAX_TIMEOUT, 0},
        {KESTRANE_MAX_TIMEOUT + 1, 0, KESTRANE_OPEN_TIMEOUT_TOO_LONG},
        {0, KESTRANE_MAX_TIMEOUT + 1, KESTRANE_OPEN_TIMEOUT_TOO_LONG},
        {-1, 2147483647, KESTRANE_OPEN_BAD_TIMEOUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.timeoutA) + " " + std::to_string(c.timeoutB));
        EXPECT_EQ(iInitializePort(1, 9600, c.timeoutA, c.timeoutB), c.result);
        EXPECT_EQ(lastError().number, c.result) << lastError().text;
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks),
                  c.result == 0 ? KESTRANE_OK : KESTRANE_PORT_NOT_OPEN);
    }
    UnInitializePort();
}

// Ports beyond Com4, as Windows numbers them, up to 256.
TEST_F(Library, PortsUpTo256OpenTheirDevice) {
    EmulatorProcess emulator;
    for (int port : {5, 99, 256}) {
        SCOPED_TRACE(port);
        const std::string variable = "KESTRANE_COM" + std::to_string(port);
        ::setenv(variable.c_str(), emulator.path().c_str(), 1);
        EXPECT_EQ(iInitializePort(port, 9600, 1, 1), 0) << lastError().text;
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        UnInitializePort();
        ::unsetenv(variable.c_str());
    }
    ::unsetenv("KESTRANE_COM200");
    EXPECT_GT(iInitializePort(200, 9600, 1, 1), 0);
    EXPECT_NE(lastError().text.find("COM200 (/dev/ttyS199)"), std::string::npos)
        << lastError().text;
}

TEST_F(Library, MissingDeviceTextIsExactWindows1250) {
    ASSERT_EQ(openOn("/nonexistent/ttyX"), KESTRANE_OPEN_MISSING);
    EXPECT_EQ(lastError().text,
              "Port COM1 (/nonexistent/ttyX): urz\xB9"
              "dzenie nie istnieje (brak pliku lub katalogu, errno 2); inne urz\xB9"
              "dzenie jako COM1: zmienna KESTRANE_COM1=\x9C"
              "cie\xBFka (np. "
              "/dev/ttyUSB0)");
}

// A port number whose device is missing or is no serial port: the text names
// the device tried and the variable that points the port at another one.
TEST_F(Library, WrongDeviceTextSaysHowToPointThePortElsewhere) {
    struct Case {
        int port;
        const char *device; // nullptr: the port's own /dev/ttyS<n-1>
        int number;
        std::string tried;
    };
    const Case cases[] = {
        {4, nullptr, KESTRANE_OPEN_MISSING, "Port COM4 (/dev/ttyS3): "},
        {3, "/dev/null", KESTRANE_OPEN_NOT_TTY, "Port COM3 (/dev/null): "},
        {2, "/nonexistent/ttyUSB9", KESTRANE_OPEN_MISSING, "Port COM2 (/nonexistent/ttyUSB9): "},
    };
    for (const Case &c : cases) {
        const std::string variable = "KESTRANE_COM" + std::to_string(c.port);
        SCOPED_TRACE(variable);
        // The variable has to be absent for the library to fall back on the port's own device,
        // here /dev/ttyS3 for port 4.
        if (c.device == nullptr) {
            ::unsetenv(variable.c_str());
            // The path is written out for port 4, the one case without a device. Another such case
            // would need its own path here.
            if (::access("/dev/ttyS3", F_OK) == 0) {
                continue; // this machine has the port: nothing missing to show
            }
        } else {
            ::setenv(variable.c_str(), c.device, 1);
        }
        EXPECT_EQ(iInitializePort(c.port, 9600, 1, 1), c.number);
        const std::string text = lastError().text;
        // rfind with start position 0 can match only at the very beginning, so this tests for a
        // prefix. A text that named the device further on would give another position or npos.
        EXPECT_EQ(text.rfind(c.tried, 0), 0u) << text;
        // For port 4 the text looked for is "jako COM4: zmienna KESTRANE_COM4=", so both the port
        // number and the variable have to follow the port that was asked for.
        EXPECT_NE(text.find("jako COM" + std::to_string(c.port) + ": zmienna " + variable + "="),
                  std::string::npos)
            << text;
        ::unsetenv(variable.c_str());
    }
}

TEST_F(Library, PortHeldByAnotherProgramIsInUse) {
    ScriptedLine line;
    // An flock lock belongs to the open file description, not to the process. This separate open
    // therefore conflicts with the library's open although both happen in the same process.
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int holder = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(openOn(line.slavePath()), KESTRANE_OPEN_IN_USE);
    EXPECT_NE(lastError().text.find("zaj\xEAty"), std::string::npos);
    ::close(holder);
    // Closing the holder's only descriptor released its lock, so the same path opens now. This
    // also shows that the refused attempt left nothing behind that blocks the next one.
    EXPECT_EQ(openOn(line.slavePath()), 0);
}

// A refused open as an ordinary user says what would let the user in, from
// the device's owner, group and mode bits: a pseudo-terminal plays the device,
// and the open runs in a child process that drops root for nobody without any
// supplementary group.
TEST_F(Library, RefusedPermissionSaysWhatWouldLetTheUserIn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the device to a group and to drop privileges";
    }
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;
    const group *dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    const gid_t dialoutGid = dialout->gr_gid;
    const group *nobodysGroup = ::getgrgid(nobodyGid);
    ASSERT_NE(nobodysGroup, nullptr);
    const std::string nobodysGroupName = nobodysGroup->gr_name;
    const passwd *daemonUser = ::getpwnam("daemon");
    ASSERT_NE(daemonUser, nullptr);
    const uid_t daemonUid = daemonUser->pw_uid;

    const std::string refused = "): brak uprawnień do portu (odmowa dostępu, errno 13)";
    const std::string udev =
        "; dostęp daje zwykle reguła udev, jak portom szeregowym: GROUP=\"dialout\", "
        "MODE=\"0660\"";
    struct Case {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        gid_t childGroup; // the group the child runs with
        std::string advice;
    };
    const Case cases[] = {
        // A serial port of Debian, the user outside its group.
        {"root:dialout 660", 0, dialoutGid, 0660, nobodyGid,
         "; urządzenie należy do grupy dialout, użytkownik musi być jej członkiem"},
        // Only the owner's bits let anyone in: membership of root would not help.
        {"root:root 600", 0, 0, 0600, nobodyGid,
         "; otworzyć je może tylko root (root:root, prawa 600)" + udev},
        {"root:dialout 640", 0, dialoutGid, 0640, nobodyGid,
         "; otworzyć je może tylko root (root:dialout, prawa 640)" + udev},
        {"daemon:root 600", daemonUid, 0, 0600, nobodyGid,
         "; otworzyć je może tylko właściciel daemon lub root (daemon:root, prawa 600)" + udev},
        // The account's own group, which this process (as a session from before
        // the user joined it) does not have.
        {"account's group 660", 0, nobodyGid, 0660, dialoutGid,
         "; urządzenie należy do grupy " + nobodysGroupName +
             ", a użytkownik jest już jej członkiem: zmiana działa dopiero po ponownym "
             "zalogowaniu (wyloguj się i zaloguj)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        int slave = -1;
        std::array<char, 64> name{};
        ASSERT_EQ(::openpty(&master, &slave, name.data(), nullptr, nullptr), 0);
        ASSERT_EQ(::fchown(slave, c.owner, c.group), 0);
        ASSERT_EQ(::fchmod(slave, c.mode), 0);
        const std::string path = name.data();

        const harness::UserRun run = harness::runAsUser(nobodyUid, c.childGroup, [&path] {
            const int result = openOn(path);
            const LastError error = harness::library::lastError();
            return std::to_string(result) + " " + std::to_string(error.number) + " " + error.text;
        });
        ::close(slave);
        ::close(master);
        ASSERT_GE(run.child, 0);
        ASSERT_EQ(run.waited, run.child);
        ASSERT_TRUE(run.completed()) << "child status " << run.status;

        const std::string expected = "Port COM1 (" + path + refused + c.advice;
        EXPECT_LE(cp1250::fromUtf8(expected).size(), 255u);
        EXPECT_EQ(run.report, "5 5 " + cp1250::fromUtf8(expected));
    }
}

TEST_F(Library, EveryTermiosSpeedFrom1200Opens) {
    EmulatorProcess emulator;
    // Each pass opens the port again while it is still open from the pass before, so changing
    // speed without closing is covered as well. A pseudo-terminal has no bit rate of its own, so
    // the exchange works although the emulator is given no speed; what is tested is that the
    // library accepts the value and can set it.
    for (int baud : {1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
        SCOPED_TRACE(baud);
        EXPECT_EQ(openOn(emulator.path(), 1, 1, baud), 0);
        EXPECT_EQ(lastError().number, 0);
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    }
}

TEST_F(Library, DefaultPortPathIsTtyS) {
    ::unsetenv("KESTRANE_COM4");
    // The kind of failure depends on the machine, as the device may be absent or refuse the user.
    // Only the port and path in the text are checked, not the number.
    const int result = iInitializePort(4, 9600, 1, 1);
    if (result == 0) {
        GTEST_SKIP() << "/dev/ttyS3 is a usable port on this machine";
    }
    EXPECT_NE(lastError().text.find("COM4 (/dev/ttyS3)"), std::string::npos) << lastError().text;
}

TEST_F(Library, IsErrorIgnoresNullArguments) {
    ASSERT_EQ(openOn("/nonexistent/ttyX"), KESTRANE_OPEN_MISSING);
    IsError(nullptr, nullptr);
    char *nothing = nullptr;
    std::int32_t number = 0;
    // Here the outer pointer is valid but leads to no text block. The text has nowhere to go, yet
    // the number must still be delivered; the call before it, with both arguments null, must not
    // have cleared the error.
    IsError(&nothing, &number);
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(number, KESTRANE_OPEN_MISSING);
}

TEST_F(Library, LongErrorTextIsCutTo255Characters) {
    // The path alone has 13 + 400 = 413 characters, so the text exceeds the block whatever the
    // wording around it is.
    const std::string longPath = "/nonexistent/" + std::string(400, 'x');
    ASSERT_EQ(openOn(longPath), KESTRANE_OPEN_MISSING);
    // The block is 44 bytes longer than the 256 the library may use. 255 characters and the
    // terminating zero fill indexes 0 to 255, and the 0x7F bytes from 256 on show any write beyond
    // them.
    std::array<char, 300> block;
    block.fill('\x7F');
    char *message = block.data();
    std::int32_t number = 0;
    IsError(&message, &number);
    EXPECT_EQ(std::string(block.data()).size(), 255u);
    EXPECT_EQ(block[255], '\0');
    for (std::size_t i = 256; i < block.size(); ++i) {
        ASSERT_EQ(block[i], '\x7F') << "written past the block at " << i;
    }
}

// ---- exchanges with the emulator -----------------------------------------

TEST_F(Library, ReceiptsAndDeviceCommandsRunOnTheEmulator) {
    EmulatorProcess emulator;
    ASSERT_EQ(openOn(emulator.path()), 0);
    Blocks blocks;
    // Each call overwrites answer[0] and the library's last error, so an error text has to be
    // checked before the status is asked for.
    auto status = [&] {
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        return blocks.answer[0];
    };
    // Builds the parameters in the shared block: the marker at 0, the 28-character name at 1 to
    // 28, padded with spaces, and twenty further bytes from 29 to 48. The name has to keep its 28
    // characters or a gap or overlap would arise before byte 29.
    auto saleLine = [&](std::uint8_t marker) {
        const std::string name = "KASZKA MANNA 1kg            ";
        blocks.params.fill(0);
        blocks.params[0] = marker;
        std::copy(name.begin(), name.end(), blocks.params.begin() + 1);
        // The bytes 0x10, 0x27, 0, 0 appear twice and are 10000 with the low byte first (0x2710).
        // The printout of this line shows them with different decimals, as 1,0000 and 100,00.
        const std::array<unsigned char, 20> rest = {0x30, 0x01, 0,    0,    0,    0, 's',
                                                    'z',  't',  '.',  0x10, 0x27, 0, 0,
                                                    0x1B, 0x31, 0x10, 0x27, 0,    0};
        std::copy(rest.begin(), rest.end(), blocks.params.begin() + 29);
        return send(printer::kSaleLine, blocks);
    };

    // Block-mode receipt: the status byte shows the open receipt.
    blocks.params = {0x20, 0x4E, 0, 0};
    // The assignment above also sets the remaining parameters to zero. Its four bytes are 20000
    // with the low byte first (0x4E20), which agrees with the 200,00 that two lines of 100,00 add
    // up to; the correction receipt further down passes 0 and totals 0,00.
    ASSERT_EQ(send(printer::kBeginReceipt, blocks), KESTRANE_OK);
    // 0x24 is the idle value 0x20 with bit 0x04 added while the receipt is open. After closing,
    // that bit goes and 0x01 appears, which makes 0x21.
    EXPECT_EQ(status(), 0x24);
    EXPECT_EQ(saleLine(0x20), KESTRANE_OK);
    EXPECT_EQ(saleLine(0x20), KESTRANE_OK);
    // A daily report is refused while the receipt is open.
    EXPECT_EQ(send(printer::kDailyReport, blocks), KESTRANE_PRINTER_ERROR);
    EXPECT_NE(lastError().text.find("b\xB3\xB9"
                                    "d drukarki nr 5 (paragon jest otwarty)"),
              std::string::npos)
        << lastError().text;
    // The refused report must leave the receipt as it was: the receipt can still be ended and
    // closed, and its total counts both sale lines.
    EXPECT_EQ(send(printer::kEndReceiptLines, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kCloseReceipt, blocks), KESTRANE_OK);
    EXPECT_EQ(status(), 0x21); // closed; a receipt printed since the last daily report
    // The printout reaches the test separately from the answers, so the test has to wait for it.
    // The total comes at the end of the receipt; once it is there, the sale line can be looked up
    // without waiting.
    EXPECT_TRUE(emulator.waitForPrintout("SUMA PLN 200,00")) << emulator.printout();
    EXPECT_NE(emulator.printout().find("1,0000 szt. x 100,00 = 100,00"), std::string::npos);

    // Correction receipt.
    blocks.params = {0, 0, 0, 0};
    ASSERT_EQ(send(printer::kBeginReceipt, blocks), KESTRANE_OK);
    EXPECT_EQ(saleLine(0x20), KESTRANE_OK);
    // The marker 0x2D is a minus sign where the line before had a space, so this line takes the
    // same amount back and the total becomes 0,00.
    EXPECT_EQ(saleLine(0x2D), KESTRANE_OK);
    EXPECT_EQ(send(printer::kEndReceiptLines, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kCloseReceipt, blocks), KESTRANE_OK);
    EXPECT_TRUE(emulator.waitForPrintout("SUMA PLN 0,00")) << emulator.printout();
    EXPECT_NE(emulator.printout().find("KOREKTA"), std::string::npos);

    // A sale line with no receipt begun is refused.
    EXPECT_EQ(saleLine(0x20), KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(lastError().number, KESTRANE_PRINTER_ERROR);
    EXPECT_NE(lastError().text.find("nr 4 (paragon nie zosta\xB3 rozpocz\xEAty)"),
              std::string::npos);

    // Names database and its control printout, with the Polish letters.
    const char *names[] = {"KASZKA MANNA 1kg           0", "CZEKOLADKI MILKY WAY        ",
                           "CUKIER KRYSZTA\xA3 BARDZO BIA\xA3Y", "S\xD3L KUCHENNA Z WIELICZKI   0",
                           "BUDY\xD1 CZEKOLADOWY WINIARY  0"};
    blocks.params.fill(0);
    for (int r = 0; r < 5; ++r) {
        // Each record is 29 bytes, one leading byte and a name field of 28. The third record (r =
        // 2) starts at 58 and its name fills 59 to 86; all five take 145 bytes. The copy reads
        // exactly 28 characters from each literal, so every name in the list must have that
        // length.
        blocks.params[r * 29] = 0x31;
        std::copy(names[r], names[r] + 28, blocks.params.begin() + r * 29 + 1);
    }
    EXPECT_EQ(send(printer::kNamesDatabase, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kControlPrintout, blocks), KESTRANE_OK);
    // Each name in its column, its rate (the digit closing the field) at the line's end.
    EXPECT_TRUE(emulator.waitForPrintout(" 5. BUDYŃ CZEKOLADOWY WINIARY   " + std::string(15, ' ') +
                                         "0\n"));
    // The letter went out as the single Windows-1250 byte 0xA3 and is found in the printout in the
    // coding of this source file, so the emulator has to convert it.
    EXPECT_NE(emulator.printout().find("CUKIER KRYSZTAŁ BARDZO BIAŁY"), std::string::npos);
    EXPECT_NE(emulator.printout().find("SÓL KUCHENNA Z WIELICZKI"), std::string::npos);

    // VAT rates written, then read back as answer data.
    blocks.params = {0x16, 0x07, 0x00, 0xFF};
    EXPECT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK);
    // Clears what earlier answers left in the block, so the four rates compared below can only
    // have come from this reply.
    blocks.answer.fill(0);
    EXPECT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK);
    EXPECT_EQ((std::array<unsigned char, 4>{blocks.answer[0], blocks.answer[1], blocks.answer[2],
                                            blocks.answer[3]}),
              (std::array<unsigned char, 4>{0x16, 0x07, 0x00, 0xFF}));

    EXPECT_EQ(send(printer::kDailyReport, blocks), KESTRANE_OK);
    EXPECT_TRUE(emulator.waitForPrintout("RAPORT FISKALNY DOBOWY"));
    EXPECT_EQ(status(), 0x20); // the daily report clears the receipts-printed bit
    // The two receipts are the ordinary one and the correction. The sale line refused for lack of
    // a receipt must not add to the count.
    EXPECT_TRUE(emulator.waitForPrintout("Liczba paragonów: 2"));

    const std::string display = "8.8.8.8.8.8.8.8.8.\n\x1BS";
    // Only the first 21 bytes are replaced. Those after them are still zero from the assignment of
    // the VAT rates, so no remains of the names follow the text.
    std::copy(display.begin(), display.end(), blocks.params.begin());
    EXPECT_EQ(send(printer::kDisplayText, blocks), KESTRANE_OK);
    EXPECT_TRUE(emulator.waitForPrintout("8.8.8.8.8.8.8.8.8."));
}

TEST_F(Library, EmulatorChecksModeAndParameterLength) {
    EmulatorProcess emulator;
    ASSERT_EQ(openOn(emulator.path()), 0);
    Blocks blocks;
    struct Case {
        int sequence, mode, length, printerError;
    };
    // The values lie within the ranges the library accepts, so the frames are sent and it is the
    // emulator that refuses them. Error 2 stands for the wrong mode (91 is used with mode 2
    // elsewhere), 3 for a wrong parameter length and 1 for a sequence it does not know.
    for (const Case c :
         {Case{91, 1, 0, 2}, Case{6, 0, 48, 3}, Case{37, 1, 256, 3}, Case{200, 0, 0, 1}}) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(
            RSSequence(c.sequence, c.mode, c.length, blocks.answer.data(), blocks.params.data()),
            KESTRANE_PRINTER_ERROR);
        // The opening bracket closes off the number, so "nr 1 (" cannot be satisfied by an error
        // such as 10 or 12.
        EXPECT_NE(lastError().text.find("nr " + std::to_string(c.printerError) + " ("),
                  std::string::npos)
            << lastError().text;
    }
}

TEST_F(Library, SilenceTogglesAtRunTime) {
    EmulatorProcess emulator;
    ASSERT_EQ(openOn(emulator.path()), 0);
    Blocks blocks;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    // The signal lands asynchronously: the emulator reports when it has switched.
    emulator.signal(SIGUSR1);
    ASSERT_TRUE(emulator.waitForReport("printer-emulator: silent\n"));
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
    // The second request meets the same silence, so a time-out must leave the port open and usable
    // for another attempt.
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
    emulator.signal(SIGUSR1);
    ASSERT_TRUE(emulator.waitForReport("printer-emulator: answering\n"));
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
}

// The emulator sets the speed it is given on --device, from the same table as
// the library, and refuses one the line cannot be set to.
TEST_F(Library, EmulatorSetsItsDeviceSpeedOrRefusesIt) {
    for (const auto &[baud, code] : {std::pair{19200, speed_t{B19200}}, {230400, B230400}}) {
        SCOPED_TRACE(baud);
        ScriptedLine line;
        EmulatorProcess emulator({"--device", line.slavePath(), "--baud", std::to_string(baud)});
        // Speed settings belong to the terminal, not to a descriptor, so a second open of the same
        // slave sees what the emulator has set. O_NONBLOCK keeps the open from waiting for a
        // carrier.
        const int fd = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), code);
        EXPECT_EQ(::cfgetispeed(&tio), code);
        ::close(fd);
    }
    ScriptedLine line;
    const TempFile errorsFile("emulator-baud-errors");
    const std::string &errors = errorsFile.path();
    // An emulator that took the speed would serve the line until killed.
    const std::string command = "timeout 10 " + std::string(PRINTER_EMULATOR_PATH) + " --device " +
                                line.slavePath() + " --baud 1234 2>" + errors;
    // The timeout command exits with 124 when it has to stop the program, so an emulator that
    // accepted the speed cannot be mistaken for one that refused it with 2.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2); // the exit code of a refused option
    std::ifstream in(errors);
    const std::string message((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(message.find("--baud 1234: the line cannot be set to this speed"), std::string::npos)
        << message;
}

// The emulator is reached through a link, which is pointed at nothing before
// the kill: the requests after the failure open the device again, and the
// killed emulator's terminal number may meanwhile belong to another test.
TEST_F(Library, EmulatorVanishingGivesAnIoErrorNotAHang) {
    const std::string link = harness::uniqueTempPath("vanishing-link");
    auto emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--link", link});
    ASSERT_EQ(openOn(link), 0);
    Blocks blocks;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    ASSERT_EQ(::unlink(link.c_str()), 0);
    emulator->killNow();
    for (int i = 0; i < 3; ++i) {
        const auto started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
        EXPECT_LT(Clock::now() - started, 2500ms);
        EXPECT_EQ(lastError().number, KESTRANE_IO_ERROR);
        // The request that met the failure says what failed; the ones after
        // it, that the line is lost and tried again.
        EXPECT_NE(lastError().text.find(i == 0 ? "B\xB3\xB9"
                                                 "d linii na porcie COM1"
                                               : "utracona, ponawiam po\xB3\xB9"
                                                 "czenie"),
                  std::string::npos)
            << lastError().text;
    }
}

// ---- exchanges with a scripted peer ----------------------------------------

TEST_F(Library, BadArgumentsSendNothing) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    Blocks blocks;
    struct Case {
        int sequence, mode, length;
        const char *textPart;
    };
    // The values lie just outside the limits: 257 is one more than the 256-byte block, 256 is the
    // first number that does not fit the single byte of a sequence number, and -1 is just below
    // zero.
    for (const Case c : {Case{91, 2, -1, "Niepoprawna d\xB3ugo\x9C\xE6 parametr\xF3w: -1"},
                         Case{91, 2, 257, "Niepoprawna d\xB3ugo\x9C\xE6 parametr\xF3w: 257"},
                         Case{256, 2, 0, "Niepoprawny numer sekwencji: 256"},
                         Case{91, -1, 0, "Niepoprawny tryb sekwencji 91: -1"}}) {
        SCOPED_TRACE(c.textPart);
        EXPECT_EQ(
            RSSequence(c.sequence, c.mode, c.length, blocks.answer.data(), blocks.params.data()),
            KESTRANE_BAD_ARGUMENT);
        EXPECT_EQ(lastError().number, KESTRANE_BAD_ARGUMENT);
        EXPECT_NE(lastError().text.find(c.textPart), std::string::npos) << lastError().text;
    }
    std::this_thread::sleep_for(50ms); // let anything wrongly sent arrive
    EXPECT_EQ(line.pendingBytes(), 0u);
}

TEST_F(Library, AnswerNeverWrittenPast256BytesAndParamsNeverWritten) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    std::array<unsigned char, 300> answer;
    answer.fill(0xAA);
    std::array<unsigned char, 256> params;
    for (std::size_t i = 0; i < params.size(); ++i) {
        params[i] = static_cast<unsigned char>(i * 7);
    }
    const auto paramsBefore = params;

    std::vector<std::uint8_t> full(256, 0x5C);
    std::thread peer([&] {
        const int tag = line.readRequestTag();
        line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, full));
    });
    EXPECT_EQ(RSSequence(63, 0, 256, answer.data(), params.data()), KESTRANE_OK);
    peer.join();
    for (std::size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(answer[i], 0x5C);
    }
    for (std::size_t i = 256; i < answer.size(); ++i) {
        ASSERT_EQ(answer[i], 0xAA) << "written past the answer block at " << i;
    }
    EXPECT_EQ(params, paramsBefore);

    // A reply that claims more than 256 bytes is refused before any data is taken.
    answer.fill(0xAA);
    std::thread liar([&] {
        const int tag = line.readRequestTag();
        std::vector<std::uint8_t> bytes{wire::kAck, static_cast<std::uint8_t>(tag), 0, 0x2C, 0x01};
        bytes.insert(bytes.end(), 300, 0x77);
        line.write(bytes);
    });
    EXPECT_EQ(RSSequence(91, 2, 0, answer.data(), params.data()), KESTRANE_WRONG_ANSWER);
    liar.join();
    EXPECT_NE(lastError().text.find("d\xB3u\xBFsza ni\xBF 256"), std::string::npos)
        << lastError().text;
    for (unsigned char b : answer) {
        ASSERT_EQ(b, 0xAA);
    }
}

// Where the command set fixes an answer's length, an answer of any other
// length is a wrong answer and leaves the answer block alone.
TEST_F(Library, AnswerOfTheWrongLengthIsAWrongAnswer) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    struct Case {
        const char *name;
        printer::SequenceFormat sequence;
        std::vector<std::uint8_t> data;
        int result;
        const char *textPart;
    };
    const Case cases[] = {
        {"status without its byte",
         printer::kStatusRequest,
         {},
         KESTRANE_WRONG_ANSWER,
         "Niepoprawna odpowied\x9F drukarki: 0 bajt\xF3w danych zamiast 1, sekwencja 91 (tryb 2)"},
        {"status with two bytes",
         printer::kStatusRequest,
         {0x20, 0x21},
         KESTRANE_WRONG_ANSWER,
         "2 bajty danych zamiast 1"},
        {"status byte", printer::kStatusRequest, {0x20}, KESTRANE_OK, ""},
        {"three rates",
         printer::kReadVatRates,
         {22, 7, 3},
         KESTRANE_WRONG_ANSWER,
         "3 bajty danych zamiast 4, sekwencja 208 (tryb 10)"},
        {"four rates", printer::kReadVatRates, {22, 7, 3, 0}, KESTRANE_OK, ""},
        {"report with data", printer::kDailyReport, {1, 2}, KESTRANE_OK, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Blocks blocks;
        blocks.answer.fill(0xAA);
        std::thread peer([&] {
            const int tag = line.readRequestTag();
            line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, c.data));
        });
        EXPECT_EQ(send(c.sequence, blocks), c.result);
        peer.join();
        const LastError error = lastError();
        EXPECT_EQ(error.number, c.result);
        EXPECT_NE(error.text.find(c.textPart), std::string::npos) << error.text;
        const std::size_t taken = c.result == KESTRANE_OK ? c.data.size() : 0;
        for (std::size_t i = 0; i < blocks.answer.size(); ++i) {
            ASSERT_EQ(blocks.answer[i], i < taken ? c.data[i] : 0xAA) << "byte " << i;
        }
    }
}

TEST_F(Library, GarbageBeforeTheAnswerIsSkipped) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    Blocks blocks;
    std::thread peer([&] {
        const int tag = line.readRequestTag();
        std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x02, 0x03, 0x41, 0x42, 0x7E, 0x80};
        const auto reply =
            harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {0x31});
        bytes.insert(bytes.end(), reply.begin(), reply.end());
        line.write(bytes);
    });
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    peer.join();
    EXPECT_EQ(blocks.answer[0], 0x31);
}

// Noise that holds ACK or NAK starts a frame the reader cannot tell from a
// reply: the reply behind it is lost as a wrong answer, or as a receive
// time-out when the false header claims more bytes than follow. Never as a
// success, and what is left of it on the line is not taken for the next
// request.
TEST_F(Library, NoiseThatStartsAFrameCostsOnlyItsOwnRequest) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> noise;
        int result;
    };
    const Case cases[] = {
        {"ACK, then a length above 256",
         {0x41, wire::kAck, 0x42, 0xFF, 0xFF},
         KESTRANE_WRONG_ANSWER},
        {"NAK with content", {wire::kNak}, KESTRANE_WRONG_ANSWER},
        {"ACK, then a length the reply cannot fill",
         {wire::kAck, 0x00, 0x00, 0x40, 0x00},
         KESTRANE_RECEIVE_TIMEOUT},
    };
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Blocks blocks;
        std::thread peer([&] {
            const int tag = line.readRequestTag();
            auto bytes = c.noise;
            const auto reply =
                harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {0x31});
            bytes.insert(bytes.end(), reply.begin(), reply.end());
            line.write(bytes);
        });
        EXPECT_EQ(send(printer::kStatusRequest, blocks), c.result);
        peer.join();
        std::thread next([&] {
            const int tag = line.readRequestTag();
            line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {0x32}));
        });
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        next.join();
        EXPECT_EQ(blocks.answer[0], 0x32);
    }
}

TEST_F(Library, LateAnswerOfATimedOutRequestIsNotTakenForTheNext) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    Blocks blocks;
    std::thread peer([&] {
        const int first = line.readRequestTag();
        // No answer to the first request; its answer arrives during the second.
        const int second = line.readRequestTag();
        auto bytes = harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(first), 0, {0x11});
        const auto real =
            harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(second), 0, {0x22});
        bytes.insert(bytes.end(), real.begin(), real.end());
        line.write(bytes);
    });
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    peer.join();
    EXPECT_EQ(blocks.answer[0], 0x22);
}

TEST_F(Library, StaleBytesOnTheLineAreDroppedBeforeSending) {
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    Blocks blocks;
    // An answer nobody asked for, waiting on the line with the tag the next
    // request will carry (the tag rolls through all 256 values).
    std::thread peer([&] {
        const int tag = line.readRequestTag();
        line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {1}));
    });
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    peer.join();
    std::uint8_t nextTag = 0;
    {
        std::thread probe([&] {
            nextTag = static_cast<std::uint8_t>(line.readRequestTag());
            line.write(harness::replyFrame(wire::kAck, nextTag, 0, {2}));
        });
        ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        probe.join();
    }
    line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(nextTag + 1), 0, {0x66}));
    std::this_thread::sleep_for(50ms);
    std::thread answerer([&] {
        const int tag = line.readRequestTag();
        line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {0x44}));
    });
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    answerer.join();
    EXPECT_EQ(blocks.answer[0], 0x44);
}

// Whatever waits on the line when a request starts is not the answer to it:
// the remains of a reply cut off by a time-out, noise that starts a frame, and
// a backlog larger than the line discipline's buffer, part of which the kernel
// still holds when the request begins. Each would be read as the start of the
// reply (a wrong answer) if it were not dropped.
TEST_F(Library, StaleContentWaitingOnTheLineIsNeverTakenForTheReply) {
    struct Case {
        const char *name;
        // The stale bytes, given the tag the next request will carry.
        std::vector<std::uint8_t> (*bytes)(std::uint8_t nextTag);
    };
    const Case cases[] = {
        {"the header of a reply whose data and trailer never came",
         [](std::uint8_t nextTag) {
             return std::vector<std::uint8_t>{wire::kAck, nextTag, 0, 0x01, 0x00};
         }},
        {"noise with ACK and a length above 256",
         [](std::uint8_t) {
             return std::vector<std::uint8_t>{0x41, wire::kAck, 0x42, 0xFF, 0xFF};
         }},
        {"6000 bytes of such noise",
         [](std::uint8_t) {
             std::vector<std::uint8_t> noise;
             while (noise.size() < 6000) {
                 noise.insert(noise.end(), {wire::kAck, 0x00, 0x00, 0xFF, 0xFF});
             }
             return noise;
         }},
    };
    ScriptedLine line;
    ASSERT_EQ(openOn(line.slavePath()), 0);
    Blocks blocks;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t probeTag = 0;
        std::thread probe([&] {
            probeTag = static_cast<std::uint8_t>(line.readRequestTag());
            line.write(harness::replyFrame(wire::kAck, probeTag, 0, {0x01}));
        });
        ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        probe.join();

        line.write(c.bytes(static_cast<std::uint8_t>(probeTag + 1)));
        std::this_thread::sleep_for(50ms);
        std::thread answerer([&] {
            const int tag = line.readRequestTag();
            line.write(harness::replyFrame(wire::kAck, static_cast<std::uint8_t>(tag), 0, {0x44}));
        });
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK) << lastError().text;
        answerer.join();
        EXPECT_EQ(blocks.answer[0], 0x44);
    }
}

// ---- calls from several threads ------------------------------------------

// One call at a time is the contract; a caller that breaks it gets its calls
// one after the other, not a torn state. Four threads open and close, send
// status requests and ask for the last error all at once (the sanitizer
// stage watches the memory): every error read is whole (number 0 with an
// empty text, any other with a text), every result one the library gives,
// and the port works afterwards.
TEST_F(Library, CallsFromSeveralThreadsAtOnceAreTakenOneAtATime) {
    EmulatorProcess emulator;
    ::setenv("KESTRANE_COM1", emulator.path().c_str(), 1);
    ASSERT_EQ(openOn(emulator.path()), 0);
    constexpr int kRounds = 2000;
    std::atomic<int> tornErrors = 0;
    std::atomic<int> unknownResults = 0;
    auto requests = [&] {
        for (int i = 0; i < kRounds; ++i) {
            Blocks blocks;
            const int result = send(printer::kStatusRequest, blocks);
            if (result != KESTRANE_OK && result != KESTRANE_PORT_NOT_OPEN &&
                result != KESTRANE_RECEIVE_TIMEOUT && result != KESTRANE_WRONG_ANSWER) {
                ++unknownResults;
            }
        }
    };
    auto errors = [&] {
        for (int i = 0; i < kRounds * 4; ++i) {
            std::array<char, KESTRANE_BLOCK_SIZE> block;
            block.fill('\x7F');
            char *message = block.data();
            std::int32_t number = -1;
            IsError(&message, &number);
            const auto end = std::find(block.begin(), block.end(), '\0');
            if (end == block.end() || (number == 0) != (end == block.begin())) {
                ++tornErrors;
            }
        }
    };
    auto opens = [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (iInitializePort(1, 9600, 1, 1) != 0) {
                ++unknownResults;
            }
            UnInitializePort();
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(requests);
    threads.emplace_back(requests);
    threads.emplace_back(errors);
    threads.emplace_back(opens);
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tornErrors, 0);
    EXPECT_EQ(unknownResults, 0);
    ASSERT_EQ(openOn(emulator.path()), 0) << lastError().text;
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK) << lastError().text;
}

} // namespace
