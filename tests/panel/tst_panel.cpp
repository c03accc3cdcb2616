// The printer panel against a running emulator: what the library prints
// appears on the panel's paper, the panel's switches change the status byte
// the library reads, its fault settings change what the library gets, and the
// panel follows changes made elsewhere and an emulator that goes and comes;
// it trusts no socket and no listener of another user's.
#include "PrinterPanel.h"

#include "control_channel/tally.h"
#include "harness/control_client.h"
#include "harness/emulator_process.h"
#include "harness/library_calls.h"
#include "harness/temp_path.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using harness::library::Blocks;
using harness::library::send;
using harness::library::statusByte;

// The daily report: a printout with no parameters to build.
int printReport() {
    Blocks blocks;
    return send(printer::kDailyReport, blocks);
}

// A program of another user's listening at a socket path, as one who made it
// first in /tmp: a child that becomes that user, listens, takes a connection
// and counts the bytes it gets until the connection ends or a while passes.
// Not harness::runAsUser: the child must say it listens while it goes on, and
// it is forked beside the panel's and the emulator's threads, so it makes
// only system calls (its address is made before the fork).
class ForeignListener {
  public:
    ForeignListener(const std::string &socketPath, uid_t uid, gid_t gid) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(report_) != 0) {
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool listening =
                ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(fd, 4) == 0;
            const char state = listening ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            long received = 0;
            if (listening) {
                const timeval limit{3, 0};
                const int client = ::accept(fd, nullptr, nullptr);
                ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                char buffer[256];
                for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;) {
                    received += n;
                }
            }
            (void)!::write(report_[1], &received, sizeof received);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(report_[1]);
        char state = 'n';
        listening_ = ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
    }
    ~ForeignListener() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(report_[0]);
    }
    bool listening() const { return listening_; }
    // The bytes it got; waits for the child to end.
    long received() {
        long count = -1;
        if (::read(report_[0], &count, sizeof count) != sizeof count) {
            count = -1;
        }
        return count;
    }

  private:
    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
    bool listening_ = false;
};

} // namespace

class PanelTest : public QObject {
    Q_OBJECT

    std::string socketPath;
    std::unique_ptr<harness::EmulatorProcess> emulator;
    std::unique_ptr<PrinterPanel> panel;

  private slots:
    void init() {
        socketPath = harness::uniqueTempPath("control");
        emulator = std::make_unique<harness::EmulatorProcess>(
            std::vector<std::string>{"--control", socketPath});
        ::setenv("KESTRANE_COM1", emulator->path().c_str(), 1);
        QCOMPARE(iInitializePort(1, 9600, 1, 1), 0);
        panel = std::make_unique<PrinterPanel>(QString::fromStdString(socketPath));
        panel->show();
        QTRY_VERIFY(panel->connection->isConnected());
        QTRY_COMPARE(panel->lamps->status(), 0x20);
    }

    void cleanup() {
        panel.reset();
        UnInitializePort();
        emulator.reset();
    }

    void printoutAppearsOnThePaperWithATearOff() {
        QVERIFY(!panel->paper->toPlainText().contains(QStringLiteral("RAPORT")));
        QCOMPARE(printReport(), KESTRANE_OK);
        QTRY_VERIFY(
            panel->paper->toPlainText().contains(QStringLiteral("RAPORT FISKALNY DOBOWY nr 1")));
        QTRY_VERIFY(panel->paper->toPlainText().endsWith(PaperRoll::kTearOffLine));
        QCOMPARE(printReport(), KESTRANE_OK);
        QTRY_VERIFY(
            panel->paper->toPlainText().contains(QStringLiteral("RAPORT FISKALNY DOBOWY nr 2")));
        // The newest at the bottom, a tear-off line between the two.
        const QString paper = panel->paper->toPlainText();
        const auto first = paper.indexOf(QStringLiteral("nr 1"));
        const auto tear = paper.indexOf(PaperRoll::kTearOffLine);
        const auto second = paper.indexOf(QStringLiteral("nr 2"));
        QVERIFY(first < tear && tear < second);
        // And the requests with their replies are listed, in words.
        QTRY_VERIFY(panel->requests->toPlainText().contains(QStringLiteral(
            "sekwencja 37 (raport dobowy), tryb 1, 0 bajtów parametrów: odpowiedź poprawna")));
        QTRY_COMPARE(panel->tally->value(QStringLiteral("requests")), QStringLiteral("2"));
        QCOMPARE(panel->tally->value(QStringLiteral("clean")), QStringLiteral("2"));
        QCOMPARE(panel->tally->value(QStringLiteral("refused")), QStringLiteral("0"));
    }

    // Each switch of a condition changes the byte the library reads; the
    // lamps follow.
    void switchesChangeTheStatusByteTheLibraryReads() {
        struct Case {
            QCheckBox *box;
            int status;
        };
        const Case cases[] = {{panel->paperOut, 0x60},
                              {panel->paperLow, 0x30},
                              {panel->coverOpen, 0xA0},
                              {panel->offline, 0x00}};
        for (const Case &c : cases) {
            QTest::mouseClick(c.box, Qt::LeftButton);
            QTRY_COMPARE(panel->lamps->status(), c.status);
            QCOMPARE(statusByte(), c.status);
            QTest::mouseClick(c.box, Qt::LeftButton);
            QTRY_COMPARE(panel->lamps->status(), 0x20);
            QCOMPARE(statusByte(), 0x20);
        }
        QTest::mouseClick(panel->paperOut, Qt::LeftButton);
        QTRY_VERIFY(panel->lamps->isLit(0x40));
        QVERIFY(panel->lamps->isLit(0x20));
        QVERIFY(!panel->lamps->isLit(0x80));
        QCOMPARE(panel->lamps->hexText(), QStringLiteral("bajt statusu: 0x60 (96)"));
        QCOMPARE(printReport(), KESTRANE_PRINTER_ERROR); // no paper
    }

    // The cancel key without a receipt: the printer's refusal in Polish, the
    // status read back, the refusals counted by their error.
    void refusedCancelKeySaysWhyInPolish() {
        QTest::mouseClick(panel->cancelReceipt, Qt::LeftButton);
        QTRY_COMPARE(panel->lastError->text(),
                     QStringLiteral("Anulowanie paragonu odrzucone: błąd drukarki 4 (paragon nie "
                                    "został rozpoczęty)"));
        Blocks blocks;
        QCOMPARE(send(printer::kCloseReceipt, blocks), KESTRANE_PRINTER_ERROR);
        QTRY_COMPARE(panel->tally->value(QStringLiteral("refused")), QStringLiteral("1"));
        QVERIFY(panel->requests->toPlainText().contains(QStringLiteral(
            "sekwencja 36 (wydruk paragonu), tryb 1, 0 bajtów parametrów: odmowa: błąd drukarki "
            "4 (paragon nie został rozpoczęty)")));
        QTRY_VERIFY(panel->tally->findChild<QLabel *>(QStringLiteral("refused"))
                        ->toolTip()
                        .endsWith(QStringLiteral("błąd 4 (paragon nie został rozpoczęty): 1")));
    }

    // A refusal stays red while the panel only asks (its refresh, the state
    // read back) and goes with the next command the emulator accepts: the
    // cancel key that works once a receipt is open, or any other. Its line
    // keeps its room, so nothing else moves when it comes or goes.
    void refusalGoesWithTheNextAcceptedCommandAndNothingMoves() {
        const QRect requestsAt = panel->requests->geometry();
        const QRect lastErrorAt = panel->lastError->geometry();
        QTest::mouseClick(panel->cancelReceipt, Qt::LeftButton);
        QTRY_VERIFY(panel->lastError->text().startsWith(QStringLiteral("Anulowanie paragonu")));
        QCOMPARE(panel->requests->geometry(), requestsAt);
        QCOMPARE(panel->lastError->geometry(), lastErrorAt);
        QSignalSpy replies(panel->connection, &ControlConnection::replied);
        QTRY_VERIFY(replies.size() >= 3); // the refresh's tallies went on
        QVERIFY(!panel->lastError->text().isEmpty());

        Blocks blocks;
        QCOMPARE(send(printer::kBeginReceipt, blocks), KESTRANE_OK);
        QTest::mouseClick(panel->cancelReceipt, Qt::LeftButton);
        QTRY_VERIFY(panel->lastError->text().isEmpty());
        QCOMPARE(panel->requests->geometry(), requestsAt);

        QTest::mouseClick(panel->cancelReceipt, Qt::LeftButton); // nothing to cancel
        QTRY_VERIFY(!panel->lastError->text().isEmpty());
        QTest::mouseClick(panel->paperLow, Qt::LeftButton);
        QTRY_VERIFY(panel->lastError->text().isEmpty());
        QCOMPARE(panel->lastError->geometry(), lastErrorAt);
    }

    // "Zeruj bilans": the emulator counts from 0 again.
    void resetButtonStartsTheTallyAgain() {
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(statusByte(), 0x20);
        }
        QTRY_COMPARE(panel->tally->value(QStringLiteral("requests")), QStringLiteral("3"));
        QTest::mouseClick(panel->resetTally, Qt::LeftButton);
        QTRY_COMPARE(panel->tally->value(QStringLiteral("requests")), QStringLiteral("0"));
        QCOMPARE(panel->tally->value(QStringLiteral("clean")), QStringLiteral("0"));
        QCOMPARE(statusByte(), 0x20);
        QTRY_COMPARE(panel->tally->value(QStringLiteral("requests")), QStringLiteral("1"));
        QCOMPARE(panel->tally->value(QStringLiteral("clean")), QStringLiteral("1"));
    }

    // The display test shows on the panel's display, not on its paper.
    void displayTextShowsOnTheDisplayNotOnThePaper() {
        QVERIFY(panel->display->text().isEmpty());
        Blocks blocks;
        const char text[] = "8.8.8.8.8.8.8.8.8.";
        std::memcpy(blocks.params.data(), text, sizeof text - 1);
        blocks.params[sizeof text - 1] = '\n';
        QCOMPARE(send(printer::kDisplayText, blocks), KESTRANE_OK);
        QTRY_COMPARE(panel->display->text(), QStringLiteral("8.8.8.8.8.8.8.8.8."));
        QCOMPARE(printReport(), KESTRANE_OK); // a printout after it
        QTRY_VERIFY(panel->paper->toPlainText().contains(QStringLiteral("RAPORT")));
        QVERIFY(!panel->paper->toPlainText().contains(QStringLiteral("8.8.8")));
        QVERIFY(!panel->paper->toPlainText().contains(QStringLiteral("wyświetlacz")));
    }

    // The fault settings through the panel reach the line.
    void faultSettingsReachTheLine() {
        QSignalSpy replies(panel->connection, &ControlConnection::replied);
        auto answered = [&](const QString &command) {
            for (const auto &reply : replies) {
                if (reply.at(0).toString() == command) {
                    return reply.at(1).toString().startsWith(QLatin1String("ok "));
                }
            }
            return false;
        };
        panel->silent->click();
        QTRY_VERIFY(answered(QStringLiteral("silent on")));
        QCOMPARE(statusByte(), -1); // receive time-out
        panel->silent->click();
        QTRY_VERIFY(answered(QStringLiteral("silent off")));
        QTest::qWait(300); // the late answer of the request that timed out
        panel->nakRate->setValue(1.0);
        QTRY_VERIFY(answered(QStringLiteral("nak-rate 1")));
        Blocks blocks;
        QCOMPARE(send(printer::kStatusRequest, blocks), KESTRANE_NAK);
        panel->nakRate->setValue(0.0);
        QTRY_VERIFY(answered(QStringLiteral("nak-rate 0")));
        QCOMPARE(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    }

    // The panel's delay past the library's time-out: every reply comes after
    // the library gave up and sent its next request, so the tally counts it
    // late ("spóźnione"), never clean: late replies and the one still waiting
    // when the delay is taken back are the library's receive time-outs.
    void repliesPastTheTimeOutCountLate() {
        QSignalSpy replies(panel->connection, &ControlConnection::replied);
        auto answered = [&](const QString &command) {
            return std::any_of(replies.begin(), replies.end(), [&](const QList<QVariant> &r) {
                return r.at(0).toString() == command &&
                       r.at(1).toString().startsWith(QLatin1String("ok "));
            });
        };
        panel->delay->setValue(1500);
        QTRY_VERIFY(answered(QStringLiteral("delay 1500")));
        constexpr int kRequests = 4;
        int timedOut = 0;
        for (int i = 0; i < kRequests; ++i) {
            Blocks blocks;
            timedOut += send(printer::kStatusRequest, blocks) == KESTRANE_RECEIVE_TIMEOUT;
        }
        QCOMPARE(timedOut, kRequests);
        // The last reply waits for its time: taking the delay back drops it.
        panel->delay->setValue(0);
        QTRY_VERIFY(answered(QStringLiteral("delay 0")));
        harness::ControlClient other(socketPath);
        const auto tally = control::parseTally(other.command("tally").substr(3));
        QVERIFY(tally.has_value());
        QCOMPARE(tally->clean, 0U);
        QCOMPARE(tally->late, std::uint64_t(kRequests - 1));
        QCOMPARE(tally->late + tally->unwritten, std::uint64_t(timedOut));
        QTRY_COMPARE(panel->tally->value(QStringLiteral("late")), QString::number(kRequests - 1));
        QCOMPARE(panel->tally->label(QStringLiteral("late")), QStringLiteral("spóźnione"));
        QCOMPARE(panel->tally->value(QStringLiteral("clean")), QStringLiteral("0"));
    }

    // The pace list switches the running printer's line: the settings say
    // so, a line of 9600 baud answers well under 200 status requests in a
    // second (a count, bounded from above only), and a pace set elsewhere
    // shows in the list.
    void paceListSwitchesTheLine() {
        harness::ControlClient other(socketPath);
        QVERIFY(other.connected());
        QTRY_COMPARE(panel->pace->currentData().toInt(), 0); // started unpaced
        const auto choose = [&](int baud) {
            const int index = panel->pace->findData(baud);
            QVERIFY(index >= 0);
            panel->pace->setCurrentIndex(index);
            emit panel->pace->activated(index);
        };
        choose(9600);
        QTRY_VERIFY(other.command("settings").find(" pace=9600 ") != std::string::npos);
        int answered = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            answered += statusByte() == 0x20;
        }
        QVERIFY(answered > 0);
        QVERIFY2(answered < 200, qPrintable(QString::number(answered)));
        choose(0);
        QTRY_VERIFY(other.command("settings").find(" pace=off ") != std::string::npos);
        QVERIFY(other.command("pace 19200").starts_with("ok "));
        QTRY_COMPARE(panel->pace->currentData().toInt(), 19200);
        QVERIFY(other.command("pace 38400").starts_with("ok "));
        QTRY_COMPARE(panel->pace->currentText(), QStringLiteral("tempo linii 38400 bodów"));
    }

    // Changes made by another client show on the panel.
    void followsChangesMadeElsewhere() {
        harness::ControlClient other(socketPath);
        QVERIFY(other.connected());
        QCOMPARE(other.command("cover-open on"), std::string("ok 0xA0 cover-open"));
        QTRY_VERIFY(panel->coverOpen->isChecked());
        QTRY_COMPARE(panel->lamps->status(), 0xA0);
        QVERIFY(other.command("corrupt-rate 0.25").starts_with("ok "));
        QTRY_COMPARE(panel->corruptRate->value(), 0.25);
        QVERIFY(other.command("delay 15").starts_with("ok "));
        QTRY_COMPARE(panel->delay->value(), 15);
    }

    // A scenario file in a folder whose name has blanks and Polish letters,
    // typed and loaded, then another chosen in the file dialog: the panel
    // shows the file and each rule, and ticks a rule as it fires.
    void scenarioIsLoadedAndItsRulesShowAsTheyFire() {
        const QString folder = QString::fromStdString(harness::uniqueTempPath("scenariusze")) +
                               QStringLiteral("/usterki sklepu Łódź");
        QVERIFY(QDir().mkpath(folder));
        const QString first = folder + QStringLiteral("/papier 100%.txt");
        const QString second = folder + QStringLiteral("/pokrywa.txt");
        for (const auto &[name, text] : {std::pair{first, "# ends on the second status request\n"
                                                          "at sequence 91 #2: paper-low on\n"
                                                          "at sequence 37: fail 37=5\n"},
                                         std::pair{second, "at sequence 91 #1: cover-open on\n"}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        QTRY_COMPARE(panel->scenario->file->text(),
                     QStringLiteral("Plik: brak (emulator nie wykonuje scenariusza)"));
        panel->scenario->path->setText(first);
        QTest::mouseClick(panel->scenario->load, Qt::LeftButton);
        QTRY_COMPARE(panel->scenario->file->text(), QStringLiteral("Plik: ") + first);
        QTRY_COMPARE(panel->scenario->rules->count(), 2);
        QTRY_COMPARE(panel->scenario->rules->item(0)->text(),
                     QStringLiteral("wiersz 2, nie zadziałała: at sequence 91 #2: paper-low on"));
        QCOMPARE(panel->scenario->rules->item(0)->checkState(), Qt::Unchecked);
        QTRY_COMPARE(panel->scenario->rules->item(1)->text(),
                     QStringLiteral("wiersz 3, nie zadziałała: at sequence 37: fail 37=5"));

        QCOMPARE(statusByte(), 0x20);
        QCOMPARE(statusByte(), 0x30);
        QTRY_COMPARE(panel->scenario->rules->item(0)->checkState(), Qt::Checked);
        QCOMPARE(panel->scenario->rules->item(0)->text(),
                 QStringLiteral("wiersz 2, zadziałała 1 raz: at sequence 91 #2: paper-low on"));
        QCOMPARE(panel->scenario->rules->item(1)->checkState(), Qt::Unchecked);
        QTRY_COMPARE(panel->lamps->status(), 0x30);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(printReport(), KESTRANE_PRINTER_ERROR);
        }
        QTRY_COMPARE(panel->scenario->rules->item(1)->text(),
                     QStringLiteral("wiersz 3, zadziałała 2 razy: at sequence 37: fail 37=5"));

        // The dialog: the file chosen in it is loaded at once.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog->selectFile(second);
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(panel->scenario->choose, Qt::LeftButton);
        QTRY_COMPARE(panel->scenario->file->text(), QStringLiteral("Plik: ") + second);
        QCOMPARE(panel->scenario->path->text(), second);
        QTRY_COMPARE(panel->scenario->rules->count(), 1);
        QTRY_COMPARE(panel->scenario->rules->item(0)->text(),
                     QStringLiteral("wiersz 1, nie zadziałała: at sequence 91 #1: cover-open on"));

        // A file the emulator cannot take: said in red, the scenario as it was.
        panel->scenario->path->setText(folder + QStringLiteral("/nie ma"));
        QTest::mouseClick(panel->scenario->load, Qt::LeftButton);
        QTRY_VERIFY(
            panel->lastError->text().startsWith(QStringLiteral("Wczytanie scenariusza odrzucone")));
        QVERIFY(panel->lastError->text().contains(folder + QStringLiteral("/nie ma")));
        QCOMPARE(panel->scenario->file->text(), QStringLiteral("Plik: ") + second);
        QDir(folder).removeRecursively();
    }

    // A state file the emulator can no longer write: the panel says the
    // fiscal memory fails and why, until it is written again. Root writes
    // anywhere, so this needs an ordinary user.
    void memoryThatCannotBeWrittenIsShown() {
        if (::geteuid() == 0) {
            QSKIP("root writes into a read-only folder");
        }
        const std::string folder = harness::uniqueTempPath("state-folder");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        const std::string statePath = folder + "/printer.state";
        const std::string stateSocket = harness::uniqueTempPath("control");
        harness::EmulatorProcess stateful({"--state", statePath, "--control", stateSocket});
        UnInitializePort();
        ::setenv("KESTRANE_COM1", stateful.path().c_str(), 1);
        QCOMPARE(iInitializePort(1, 9600, 1, 1), 0);
        PrinterPanel watching(QString::fromStdString(stateSocket));
        watching.show();
        QTRY_VERIFY(watching.connection->isConnected());
        QTRY_COMPARE(watching.lamps->status(), 0x20);
        QCOMPARE(watching.memoryFault->text(), QString());

        QCOMPARE(::chmod(folder.c_str(), 0500), 0);
        QCOMPARE(printReport(), KESTRANE_OK);
        QTRY_VERIFY(watching.memoryFault->text().startsWith(
            QStringLiteral("Pamięć fiskalna nie jest zapisywana (--state ") +
            QString::fromStdString(statePath) + QStringLiteral(": cannot ")));
        QVERIFY(watching.memoryFault->text().endsWith(QStringLiteral("błąd drukarki nr 14")));
        QCOMPARE(printReport(), KESTRANE_PRINTER_ERROR);
        QCOMPARE(::chmod(folder.c_str(), 0700), 0);
        QCOMPARE(printReport(), KESTRANE_OK);
        QTRY_COMPARE(watching.memoryFault->text(), QString());
        UnInitializePort();
        QDir(QString::fromStdString(folder)).removeRecursively();
    }

    // The emulator goes away: the panel says so and comes back with it.
    // A socket file of another user's, or a listener of another user's at a
    // file of one's own: refused with a message, nothing sent, never shown
    // as connected.
    void refusesAnotherUsersSocketAndListener() {
        if (::geteuid() != 0) {
            QSKIP("needs root to act as another user");
        }
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        const QString uid = QString::number(nobody->pw_uid);

        // The real emulator's socket, given away: the listener is ours.
        QCOMPARE(::chown(socketPath.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        {
            PrinterPanel other(QString::fromStdString(socketPath));
            QSignalSpy refused(other.connection, &ControlConnection::replied);
            QSignalSpy connected(other.connection, &ControlConnection::connectedChanged);
            QTRY_VERIFY(!refused.isEmpty());
            QCOMPARE(refused.first().at(1).toString(),
                     QStringLiteral("Odrzucono gniazdo %1: należy do innego użytkownika (uid %2)")
                         .arg(QString::fromStdString(socketPath), uid));
            QVERIFY(!other.connection->isConnected());
            QVERIFY(!connected.contains(QVariantList{true}));
        }
        QCOMPARE(::chown(socketPath.c_str(), 0, 0), 0);

        // Another user's program listening at a socket file that is ours.
        char made[] = "/tmp/panel-foreign-XXXXXX";
        QVERIFY(::mkdtemp(made) != nullptr);
        const std::string directory = made;
        QCOMPARE(::chown(made, nobody->pw_uid, nobody->pw_gid), 0);
        const std::string theirs = directory + "/printer-emulator.control";
        {
            ForeignListener listener(theirs, nobody->pw_uid, nobody->pw_gid);
            QVERIFY(listener.listening());
            QCOMPARE(::chown(theirs.c_str(), 0, 0), 0);
            PrinterPanel other(QString::fromStdString(theirs));
            QSignalSpy refused(other.connection, &ControlConnection::replied);
            QSignalSpy connected(other.connection, &ControlConnection::connectedChanged);
            QTRY_VERIFY(!refused.isEmpty());
            QCOMPARE(refused.first().at(1).toString(),
                     QStringLiteral("Odrzucono gniazdo %1: słucha na nim program innego "
                                    "użytkownika (uid %2)")
                         .arg(QString::fromStdString(theirs), uid));
            QVERIFY(!other.connection->isConnected());
            QVERIFY(!connected.contains(QVariantList{true}));
            QTest::qWait(300); // what the panel would send on connecting
            other.connection->send(QStringLiteral("status"));
            QCOMPARE(listener.received(), 0L);
        }
        std::system(("rm -rf '" + directory + "'").c_str());
    }

    void reconnectsToAnEmulatorStartedAgain() {
        UnInitializePort();
        emulator.reset();
        QTRY_VERIFY(!panel->connection->isConnected());
        QVERIFY(panel->connectionState->text().startsWith(QStringLiteral("brak połączenia")));
        QVERIFY(!panel->paperOut->isEnabled());
        emulator = std::make_unique<harness::EmulatorProcess>(
            std::vector<std::string>{"--control", socketPath});
        QTRY_VERIFY_WITH_TIMEOUT(panel->connection->isConnected(), 10000);
        QTRY_COMPARE(panel->lamps->status(), 0x20);
        QVERIFY(panel->paperOut->isEnabled());
    }
};

QTEST_MAIN(PanelTest)
#include "tst_panel.moc"
