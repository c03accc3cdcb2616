// printer-emulator.exe under Wine, on a loopback TCP port (--listen), with
// kestrane.dll on a socket:// line to it, as a Windows PC runs them: status
// requests with faults on, each result counted as the emulator's tally counts
// it; a receipt on the emulator's paper (its standard output, here a file);
// Ctrl-C ending it with its tally; a port already taken refused.
//
// Needs WINEPREFIX; kestrane.dll sits beside the test.
#include "harness/windows_emulator.h"
#include "kestrane.h"
#include "protocol/printer_commands.h"
#include "protocol/tally.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- the DLL, loaded as a Windows program loads it -------------------------

struct Library {
    decltype(&iInitializePort) open = nullptr;
    decltype(&UnInitializePort) close = nullptr;
    decltype(&IsError) isError = nullptr;
    decltype(&RSSequence) sequence = nullptr;
};

template <typename Function> void bind(HMODULE module, const char *name, Function &function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
}

const Library &library() {
    static const Library loaded = [] {
        Library dll;
        const HMODULE module = ::LoadLibraryW(L"kestrane.dll");
        if (module != nullptr) {
            bind(module, "iInitializePort", dll.open);
            bind(module, "UnInitializePort", dll.close);
            bind(module, "IsError", dll.isError);
            bind(module, "RSSequence", dll.sequence);
        }
        return dll;
    }();
    return loaded;
}

std::string lastError() {
    std::array<char, KESTRANE_BLOCK_SIZE> text{};
    char *message = text.data();
    std::int32_t number = 0;
    library().isError(&message, &number);
    return std::to_string(number) + " " + text.data();
}

// ---- the emulator, a program of its own ------------------------------------

std::string readFile(const std::string &unixPath) {
    std::ifstream in(harness::windowsPath(unixPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// printer-emulator.exe started by a Unix shell under Wine, with its paper
// and its messages in files of a folder of its own. The shell notes its
// process id and, at its end, its exit status: Ctrl-Break and Ctrl-C cannot
// be sent from a Windows program under Wine (GenerateConsoleCtrlEvent fails
// without a console), but SIGINT to the Wine process reaches the program as
// Ctrl-C, as from its console window.
class Emulator {
  public:
    Emulator(const std::string &folder, const std::string &arguments) : folder_(folder) {
        std::filesystem::create_directories(harness::windowsPath(folder));
        started_ = harness::startUnixShell(
            "cd '" + folder + "' && rm -f status && wine '" PRINTER_EMULATOR_EXE "' " + arguments +
            " >paper.txt 2>messages.txt </dev/null & echo $! >'" + folder +
            "/pid'; wait $!; echo $? >'" + folder + "/status'");
    }
    ~Emulator() {
        if (started_ && !ended(0ms)) {
            harness::startUnixShell("kill -KILL $(cat '" + folder_ + "/pid')");
            ended(5s);
        }
    }

    // The first line of its paper: the line it serves, socket://HOST:PORT.
    // Nothing once it has ended without one, or after 20 seconds.
    std::optional<std::string> lineName() {
        for (auto until = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            const std::string paper = readFile(folder_ + "/paper.txt");
            if (const auto end = paper.find('\n'); end != std::string::npos) {
                return paper.substr(0, end > 0 && paper[end - 1] == '\r' ? end - 1 : end);
            }
            if (ended(0ms)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Ctrl-C, as its console window would send it.
    bool interrupt() {
        return !readFile(folder_ + "/pid").empty() &&
               harness::startUnixShell("kill -INT $(cat '" + folder_ + "/pid')");
    }

    bool ended(std::chrono::milliseconds within) {
        for (auto until = std::chrono::steady_clock::now() + within;;
             std::this_thread::sleep_for(20ms)) {
            if (readFile(folder_ + "/status").find('\n') != std::string::npos) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
        }
    }
    int exitStatus() const { return std::atoi(readFile(folder_ + "/status").c_str()); }

    bool started() const { return started_; }
    std::string paper() const { return readFile(folder_ + "/paper.txt"); }
    std::string messages() const { return readFile(folder_ + "/messages.txt"); }
    std::optional<control::Tally> tally() const {
        std::istringstream lines(messages());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (auto tally = control::parseTally(line)) {
                return tally;
            }
        }
        return std::nullopt;
    }

  private:
    std::string folder_;
    bool started_ = false;
};

class ListeningEmulator : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(library().sequence, nullptr) << "kestrane.dll not loaded";
        folder_ = std::string(TEST_WORK_DIR) + "/" + std::to_string(::GetCurrentProcessId()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(harness::windowsPath(folder_));
    }
    void TearDown() override {
        library().close();
        fs::remove_all(harness::windowsPath(folder_));
    }

    // Starts the emulator and points the library's Com2 at its line.
    std::unique_ptr<Emulator> start(const std::string &arguments) {
        auto emulator = std::make_unique<Emulator>(folder_, arguments);
        if (!emulator->started()) {
            ADD_FAILURE() << "no shell for printer-emulator.exe: error " << ::GetLastError();
            return nullptr;
        }
        const auto name = emulator->lineName();
        if (!name || name->rfind("socket://127.0.0.1:", 0) != 0) {
            ADD_FAILURE() << "no line named: " << emulator->messages();
            return nullptr;
        }
        // The library reads it with getenv, from the C runtime's environment.
        ::_putenv_s("KESTRANE_COM2", name->c_str());
        return emulator;
    }

    // The result of one sequence on the open port.
    int issue(const printer::SequenceFormat &format, std::vector<std::uint8_t> params = {}) {
        params.resize(KESTRANE_BLOCK_SIZE);
        std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
        return library().sequence(format.number, format.mode, format.paramLength, answer.data(),
                                  params.data()) &
               0xFF;
    }

    std::string folder_; // a Unix path
};

TEST_F(ListeningEmulator, StatusRequestsWithFaultsGiveTheTallysCounts) {
    auto emulator = start("--listen 127.0.0.1:0 --nak-rate 0.06 --silent-rate 0.03 "
                          "--corrupt-rate 0.06 --garbage-rate 0.1 --seed 5");
    ASSERT_TRUE(emulator);
    ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
    std::map<int, int> results;
    constexpr int kRequests = 200;
    for (int i = 0; i < kRequests; ++i) {
        ++results[issue(printer::kStatusRequest)];
    }
    library().close();
    ASSERT_TRUE(emulator->interrupt());
    ASSERT_TRUE(emulator->ended(10s)) << emulator->messages();
    EXPECT_EQ(emulator->exitStatus(), 0) << emulator->messages();
    const auto tally = emulator->tally();
    ASSERT_TRUE(tally) << emulator->messages();
    EXPECT_EQ(tally->requests, static_cast<std::uint64_t>(kRequests));
    EXPECT_EQ(results[KESTRANE_OK], static_cast<int>(tally->clean));
    EXPECT_EQ(results[KESTRANE_RECEIVE_TIMEOUT],
              static_cast<int>(tally->silent + tally->unwritten + tally->cutOff));
    EXPECT_EQ(results[KESTRANE_WRONG_ANSWER], static_cast<int>(tally->broken));
    EXPECT_EQ(results[KESTRANE_NAK], static_cast<int>(tally->nak));
    EXPECT_EQ(results[KESTRANE_PRINTER_ERROR], static_cast<int>(tally->refusedTotal()));
    // Every kind of fault came up at least once, so each was compared.
    EXPECT_GT(tally->nak, 0u);
    EXPECT_GT(tally->silent, 0u);
    EXPECT_GT(tally->broken, 0u);
    EXPECT_GT(tally->garbage, 0u);
}

std::vector<std::uint8_t> saleRecord(const std::string &name, std::uint32_t quantity,
                                     std::uint32_t price) {
    namespace r = printer::sale_record;
    std::vector<std::uint8_t> record(r::kSize, ' ');
    record[r::kMarker] = r::kSaleMarker;
    std::copy(name.begin(), name.end(), record.begin() + r::kName);
    record[r::kTaxGroup] = r::kTaxGroupByte;
    record[r::kFlags] = r::kFlagsByte;
    for (std::size_t i = 0; i < r::kReservedSize; ++i) {
        record[r::kReserved + i] = 0;
    }
    for (std::size_t i = 0; i < r::kNumberSize; ++i) {
        record[r::kQuantity + i] = static_cast<std::uint8_t>(quantity >> (8 * i));
        record[r::kPrice + i] = static_cast<std::uint8_t>(price >> (8 * i));
    }
    record[r::kPriceEscape] = r::kPriceEscapeByte;
    record[r::kPriceMarker] = r::kPriceMarkerByte;
    return record;
}

TEST_F(ListeningEmulator, ReceiptGoesToThePaperAndCtrlCEndsWithTheTally) {
    auto emulator = start("--listen 127.0.0.1:0");
    ASSERT_TRUE(emulator);
    ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
    EXPECT_EQ(issue(printer::kBeginReceipt, {0x20, 0x4E, 0, 0}), KESTRANE_OK); // 200,00 zł
    // "SÓL" in Windows-1250: the paper shows it in UTF-8.
    EXPECT_EQ(issue(printer::kSaleLine, saleRecord("S\xD3L KAMIENNA", 20000, 10000)), KESTRANE_OK);
    EXPECT_EQ(issue(printer::kEndReceiptLines), KESTRANE_OK);
    EXPECT_EQ(issue(printer::kCloseReceipt), KESTRANE_OK);
    library().close();
    ASSERT_TRUE(emulator->interrupt());
    ASSERT_TRUE(emulator->ended(10s)) << emulator->messages();
    EXPECT_EQ(emulator->exitStatus(), 0);
    const std::string paper = emulator->paper();
    EXPECT_NE(paper.find("S\xC3\x93L KAMIENNA"), std::string::npos) << paper;
    const auto tally = emulator->tally();
    ASSERT_TRUE(tally) << emulator->messages();
    EXPECT_EQ(tally->requests, 4u);
    EXPECT_EQ(tally->clean, 4u);
}

TEST_F(ListeningEmulator, PortAlreadyTakenIsRefused) {
    auto first = start("--listen 127.0.0.1:0");
    ASSERT_TRUE(first);
    const std::string name = *first->lineName();
    const std::string port = name.substr(name.rfind(':') + 1);
    Emulator second(folder_ + "/other", "--listen 127.0.0.1:" + port);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.ended(20s));
    EXPECT_EQ(second.exitStatus(), 1);
    EXPECT_NE(second.messages().find("--listen 127.0.0.1:" + port + ": cannot listen there"),
              std::string::npos)
        << second.messages();
    // The first one serves on.
    ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
    EXPECT_EQ(issue(printer::kStatusRequest), KESTRANE_OK);
    library().close();
    ASSERT_TRUE(first->interrupt());
    EXPECT_TRUE(first->ended(10s));
}

} // namespace
