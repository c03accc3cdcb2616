// The window on the real printer-link library, opening a port its user may not
// open, as nobody without any group: a pseudo-terminal handed to root:dialout
// with mode 0660, as Debian hands out serial ports (the status bar must name
// the group), and one of root:root with mode 0600 (joining root would not
// help: the status bar must say that only root may open it). Needs root (the
// test command runs as root): the window runs in a child process that drops
// root before Qt starts.
#include "harness/as_user.h"
#include "ui/TForm1.h"

#include <QApplication>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSkipped = 77; // ctest: SKIP_RETURN_CODE

// In the child: the window opens port 2 with its start values; returns what the
// two status panels show and whether the port counts as open.
std::string openAsWindow(int argc, char **argv) {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    form.InicjujPort->trigger();
    const std::string shown = std::string(form.session().portOpened() ? "open" : "not open") +
                              "\n" + form.panelText(0).toStdString() + "\n" +
                              form.panelText(1).toStdString();
    return shown;
}

} // namespace

int main(int argc, char **argv) {
    if (::geteuid() != 0) {
        std::puts("skipped: needs root to hand the device to a group and to drop privileges");
        return kSkipped;
    }
    const passwd *nobody = ::getpwnam("nobody");
    const group *dialout = ::getgrnam("dialout");
    if (nobody == nullptr || dialout == nullptr) {
        std::puts("no user nobody or no group dialout");
        return 1;
    }
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;

    struct Case {
        gid_t group;
        mode_t mode;
        std::string advice;
    };
    const Case cases[] = {
        {dialout->gr_gid, 0660,
         "; urządzenie należy do grupy dialout, użytkownik musi być jej członkiem"},
        {0, 0600,
         "; otworzyć je może tylko root (root:root, prawa 600); dostęp daje zwykle reguła "
         "udev, jak portom szeregowym: GROUP=\"dialout\", MODE=\"0660\""},
    };
    for (const Case &c : cases) {
        int master = -1;
        int slave = -1;
        std::array<char, 64> name{};
        if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0 ||
            ::fchown(slave, 0, c.group) != 0 || ::fchmod(slave, c.mode) != 0) {
            std::perror("pseudo-terminal for the device");
            return 1;
        }
        const std::string path = name.data();

        const harness::UserRun run = harness::runAsUser(nobodyUid, nobodyGid, [&] {
            ::setenv("KESTRANE_COM2", path.c_str(), 1);
            return openAsWindow(argc, argv);
        });
        ::close(slave);
        ::close(master);
        const int status = run.status;
        if (run.child < 0 || run.waited != run.child) {
            std::puts("FAIL: no child process for the window");
            return 1;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("FAIL: the window's process ended with status %d\n", status);
            return 1;
        }
        const std::string &shown = run.report;

        const std::string expected = "not open\nNumer błędu: 5\nPort COM2 (" + path +
                                     "): brak uprawnień do portu (odmowa dostępu, errno 13)" +
                                     c.advice;
        if (shown != expected) {
            std::printf("FAIL: the window shows\n%s\ninstead of\n%s\n", shown.c_str(),
                        expected.c_str());
            return 1;
        }
        std::printf("PASS: the status bar says what would let the user in:\n%s\n", shown.c_str());
    }
    return 0;
}
