// The panel against a control server of the user's own that misbehaves: one
// line of megabytes, bytes without end and never a newline, lines of random
// bytes. The panel's memory stays bounded, it lets an over-long line's server
// go at once and says so, and no text of the server's widens its window.
#include "PrinterPanel.h"

#include "harness/clock.h"
#include "harness/peak_memory.h"
#include "harness/temp_path.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using harness::Clock;
using harness::peakMemoryKiB;

// What the panel may grow by while a server floods it, in KiB: a line or two
// of the bound and what Qt makes of it, not the flood (0: not checked, in a
// sanitized build).
constexpr long kMaxGrowthKiB = PANEL_GROWTH_BOUND_KIB;

// A control server at a socket of the user's own: it takes one connection,
// waits for go(), then sends what its kind says, as fast as the panel takes
// it, and notes when the panel let it go.
class FloodingServer {
  public:
    enum class Kind {
        LongLine,   // 5 MB and then a newline
        NoNewline,  // bytes without a newline, up to kMaxFlood or 5 s
        RandomLines // lines of random bytes without blanks, each under the bound
    };
    static constexpr std::size_t kMaxFlood = 128u * 1024 * 1024;

    FloodingServer(const std::string &path, Kind kind) : kind_(kind) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        listening_ =
            ::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(listener_, 4) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~FloodingServer() {
        stop_ = true;
        go_ = true;
        thread_.join();
        ::close(listener_);
    }

    bool listening() const { return listening_; }
    void go() { go_ = true; }
    // Whether the panel has closed the connection, and how long after go().
    bool letGo() const { return letGo_; }
    std::chrono::milliseconds letGoAfter() const { return letGoAfter_.load(); }
    std::size_t sent() const { return sent_; }

  private:
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) {
            return;
        }
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ::shutdown(listener_, SHUT_RDWR); // one connection: a retry finds nobody
        while (!go_) {
            std::this_thread::sleep_for(10ms);
        }
        const auto start = Clock::now();
        const bool closed = flood(peer, start) || waitForClose(peer);
        if (closed) {
            letGoAfter_ =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            letGo_ = true;
        }
        ::close(peer);
    }

    // Sends everything of the kind; true when the panel closed meanwhile.
    bool flood(int peer, Clock::time_point start) {
        std::vector<char> block(65536, 'x');
        std::mt19937 random(7);
        std::size_t total = 0;
        std::size_t lines = 0;
        for (;;) {
            if (stop_) {
                return false;
            }
            std::size_t size = block.size();
            switch (kind_) {
            case Kind::LongLine:
                if (total >= 5'000'000) {
                    block[0] = '\n';
                    size = 1;
                }
                break;
            case Kind::NoNewline:
                if (total >= kMaxFlood || Clock::now() - start > 5s) {
                    return false;
                }
                break;
            case Kind::RandomLines:
                if (lines == 8) {
                    return false;
                }
                size = 3000 + lines * 1000;
                for (std::size_t i = 0; i + 1 < size; ++i) {
                    block[i] = static_cast<char>(0x21 + random() % (0x100 - 0x21));
                }
                block[size - 1] = '\n';
                ++lines;
                break;
            }
            if (!sendAll(peer, block.data(), size)) {
                return true;
            }
            total += size;
            sent_ = total;
            if (kind_ == Kind::LongLine && size == 1) {
                return false;
            }
        }
    }

    bool sendAll(int peer, const char *data, std::size_t size) {
        while (size > 0) {
            pollfd p{peer, POLLOUT, 0};
            if (::poll(&p, 1, 100) == 0) {
                if (stop_) {
                    return true;
                }
                continue;
            }
            const ssize_t n = ::send(peer, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads what the panel sends until it closes (true) or the test ends.
    bool waitForClose(int peer) {
        char buffer[4096];
        while (!stop_) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            if (::recv(peer, buffer, sizeof buffer, 0) <= 0) {
                return true;
            }
        }
        return false;
    }

    Kind kind_;
    int listener_ = -1;
    bool listening_ = false;
    std::thread thread_;
    std::atomic<bool> go_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> letGo_{false};
    std::atomic<std::chrono::milliseconds> letGoAfter_{};
    std::atomic<std::size_t> sent_{0};
};

} // namespace

class PanelFloodTest : public QObject {
    Q_OBJECT

    std::string socketPath;

    // The panel connected to server, its width and memory noted, then the
    // flood; what it grew by.
    struct Watched {
        int widthBefore = 0;
        long peakBefore = 0;
    };
    Watched startFlood(PrinterPanel &panel, FloodingServer &server) {
        panel.show();
        if (!QTest::qWaitFor([&] { return panel.connection->isConnected(); }, 10000)) {
            return {};
        }
        QTest::qWait(100); // the panel's first commands sent, its layout settled
        Watched watched{panel.width(), peakMemoryKiB()};
        server.go();
        return watched;
    }

  private slots:
    void init() { socketPath = harness::uniqueTempPath("control"); }
    void cleanup() { ::unlink(socketPath.c_str()); }

    // One line longer than the bound, with or without its newline ever
    // coming: the panel lets the server go, says why, and holds no more than
    // the bound of it.
    void overLongLineIsRefusedAndTheServerLetGo_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("5 MB line") << static_cast<int>(FloodingServer::Kind::LongLine);
        QTest::newRow("no newline") << static_cast<int>(FloodingServer::Kind::NoNewline);
    }
    void overLongLineIsRefusedAndTheServerLetGo() {
        QFETCH(int, kind);
        FloodingServer server(socketPath, static_cast<FloodingServer::Kind>(kind));
        QVERIFY(server.listening());
        PrinterPanel panel(QString::fromStdString(socketPath));
        const Watched watched = startFlood(panel, server);
        QVERIFY(watched.widthBefore > 0);

        QTRY_VERIFY_WITH_TIMEOUT(server.letGo(), 10000);
        QVERIFY2(server.letGoAfter() < 3s,
                 qPrintable(QStringLiteral("let go after %1 ms, %2 bytes sent")
                                .arg(server.letGoAfter().count())
                                .arg(server.sent())));
        QTRY_VERIFY(!panel.connection->isConnected());
        QTRY_COMPARE(panel.lastError->text(),
                     QStringLiteral("Odrzucono połączenie z %1: wiersz dłuższy niż 65536 bajtów; "
                                    "rozłączono")
                         .arg(QString::fromStdString(socketPath)));
        QVERIFY(panel.connectionState->text().startsWith(QStringLiteral("brak połączenia")));
        QTest::qWait(100);
        const long growth = peakMemoryKiB() - watched.peakBefore;
        QVERIFY2(kMaxGrowthKiB == 0 || growth < kMaxGrowthKiB,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
        QCOMPARE(panel.width(), watched.widthBefore);
        std::printf("%s: let go after %lld ms, %zu bytes sent, grew by %ld KiB\n",
                    QTest::currentDataTag(), static_cast<long long>(server.letGoAfter().count()),
                    server.sent(), growth);
    }

    // Lines of random bytes within the bound: shown as what the server
    // answered, cut short, and the window keeps its width.
    void randomLinesDoNotWidenTheWindow() {
        FloodingServer server(socketPath, FloodingServer::Kind::RandomLines);
        QVERIFY(server.listening());
        PrinterPanel panel(QString::fromStdString(socketPath));
        const Watched watched = startFlood(panel, server);
        QVERIFY(watched.widthBefore > 0);
        QTRY_VERIFY(panel.lastError->text().startsWith(QStringLiteral("Polecenie")));
        QTRY_COMPARE(server.sent(), std::size_t{8 * 3000 + 28 * 1000});
        QTest::qWait(300);
        QVERIFY(panel.lastError->text().size() < 400);
        QCOMPARE(panel.width(), watched.widthBefore);
        QVERIFY(panel.minimumSizeHint().width() <= watched.widthBefore);
        QVERIFY(panel.connection->isConnected());
    }
};

QTEST_MAIN(PanelFloodTest)
#include "tst_panel_floods.moc"
