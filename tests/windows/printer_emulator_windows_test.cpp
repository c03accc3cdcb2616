// printer-emulator.exe under Wine, on a loopback TCP port (--listen), with
// kestrane.dll on a socket:// line to it, as a Windows PC runs them: status
// requests with faults on, each result counted as the emulator's tally counts
// it; a receipt on the emulator's paper (its standard output, here a file);
// Ctrl-C ending it with its tally; a port already taken refused. Its control
// channel, a named pipe: the commands, answers and events of the Unix socket,
// the same bounds, the user's own programs only, a name taken first refused.
//
// Needs WINEPREFIX; kestrane.dll sits beside the test.
#include "control_channel/tally.h"
#include "harness/windows_emulator.h"
#include "harness/windows_printer_emulator.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    // The pointer types are taken from the declarations in kestrane.h, so a changed signature
    // there shows up here when the test is compiled. A null pointer means that the DLL or that
    // export was not found.
    decltype(&iInitializePort) open = nullptr;
    decltype(&UnInitializePort) close = nullptr;
    decltype(&IsError) isError = nullptr;
    decltype(&RSSequence) sequence = nullptr;
};

// GetProcAddress returns one generic function type; going through void * converts it to the
// export's real type without a warning about mismatched function types. A missing export leaves
// the pointer null.
template <typename Function> void bind(HMODULE module, const char *name, Function &function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
}

// The DLL is loaded on the first call and stays loaded for the rest of the process, so the tests
// share one copy of it and whatever state it keeps. If loading fails, the four pointers stay null,
// and SetUp reports that by looking at sequence.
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
    // Filled with zeros, so the text is an empty string if the library writes nothing into it.
    std::array<char, KESTRANE_BLOCK_SIZE> text{};
    char *message = text.data();
    std::int32_t number = 0;
    library().isError(&message, &number);
    return std::to_string(number) + " " + text.data();
}

// Gives each test a folder of its own, an emulator started in it and short ways to call the
// library. The emulators are locals of the test bodies, so they are gone before TearDown removes
// the folder.
class ListeningEmulator : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(library().sequence, nullptr) << "kestrane.dll not loaded";
        // The process id and the test's name keep apart runs that share TEST_WORK_DIR at the same
        // time.
        folder_ = std::string(TEST_WORK_DIR) + "/" + std::to_string(::GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(harness::windowsPath(folder_));
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave the port open, and the next test opens
        // the same one. After a test that ran to its end this is a second close.
        library().close();
        fs::remove_all(harness::windowsPath(folder_));
    }

    // Starts the emulator and points the library's Com2 at its line.
    std::unique_ptr<harness::WindowsPrinterEmulator> start(const std::string &arguments) {
        // On failure this records the reason and returns null, so callers check the pointer before
        // going on.
        auto emulator = std::make_unique<harness::WindowsPrinterEmulator>(PRINTER_EMULATOR_EXE,
                                                                          folder_, arguments);
        if (!emulator->started()) {
            ADD_FAILURE() << "no shell for printer-emulator.exe: error " << ::GetLastError();
            return nullptr;
        }
        const auto name = emulator->lineName();
        // rfind with position 0 can match only at the very start, so this asks whether the name
        // begins with the prefix.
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
        // The list is padded with zeros to a full block, so the library gets a whole buffer
        // however few bytes the caller wrote. The length passed on is the format's own
        // paramLength, not the number of bytes given.
        params.resize(KESTRANE_BLOCK_SIZE);
        std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
        // The result is in the low byte; the mask drops the rest so that it can be compared with
        // the KESTRANE_ codes. The answer bytes are thrown away here, so tests that need them call
        // sequence themselves.
        return library().sequence(format.number, format.mode, format.paramLength, answer.data(),
                                  params.data()) &
               0xFF;
    }

    std::string folder_; // a Unix path
};

TEST_F(ListeningEmulator, StatusRequestsWithFaultsGiveTheTallysCounts) {
    // Port 0 lets the system pick a free one; start() learns the real number from the line's name.
    // The smallest rate, 0.03 of 200 requests, comes to about 6, enough for the checks at the end
    // to find each kind of fault.
    auto emulator = start("--listen 127.0.0.1:0 --nak-rate 0.06 --silent-rate 0.03 "
                          "--corrupt-rate 0.06 --garbage-rate 0.1 --seed 5");
    ASSERT_TRUE(emulator);
    // The first argument, 2, selects Com2, which start() has pointed at this emulator through
    // KESTRANE_COM2. A result above zero is taken as failure.
    ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
    // Reading a code that never came up gives 0 from the map, so the comparisons below also hold
    // for outcomes with no requests.
    std::map<int, int> results;
    constexpr int kRequests = 200;
    for (int i = 0; i < kRequests; ++i) {
        ++results[issue(printer::kStatusRequest)];
    }
    library().close();
    // The order matters from here: the tally comes when the emulator ends, so it is read after
    // ended() has confirmed that.
    ASSERT_TRUE(emulator->interrupt());
    ASSERT_TRUE(emulator->ended(10s)) << emulator->messages();
    EXPECT_EQ(emulator->exitStatus(), 0) << emulator->messages();
    const auto tally = emulator->tally();
    ASSERT_TRUE(tally) << emulator->messages();
    // Equality also shows that the library sends a request once: a silent repeat after a fault
    // would push the emulator's count above 200.
    EXPECT_EQ(tally->requests, static_cast<std::uint64_t>(kRequests));
    EXPECT_EQ(results[KESTRANE_OK], static_cast<int>(tally->clean));
    // Four different fates in the tally look the same from the library's side, as no whole answer
    // in time, so their sum is compared with the one result code.
    EXPECT_EQ(results[KESTRANE_RECEIVE_TIMEOUT],
              static_cast<int>(tally->silent + tally->unwritten + tally->late + tally->cutOff));
    EXPECT_EQ(results[KESTRANE_WRONG_ANSWER], static_cast<int>(tally->broken));
    EXPECT_EQ(results[KESTRANE_NAK], static_cast<int>(tally->nak));
    EXPECT_EQ(results[KESTRANE_PRINTER_ERROR], static_cast<int>(tally->refusedTotal()));
    // Every kind of fault came up at least once, so each was compared.
    EXPECT_GT(tally->nak, 0u);
    EXPECT_GT(tally->silent, 0u);
    EXPECT_GT(tally->broken, 0u);
    // Garbage has no result code of its own in the comparisons above, so this only shows that it
    // was in play while they held.
    EXPECT_GT(tally->garbage, 0u);
}

// Builds the parameter block of one sale line. The name must already be in the printer's code page
// and must fit its field, since the copy does not check its length.
std::vector<std::uint8_t> saleRecord(const std::string &name, std::uint32_t quantity,
                                     std::uint32_t price) {
    namespace r = printer::sale_record;
    // Starting from spaces pads the name to its full width; the other fields are then written over
    // them.
    std::vector<std::uint8_t> record(r::kSize, ' ');
    record[r::kMarker] = r::kSaleMarker;
    std::copy(name.begin(), name.end(), record.begin() + r::kName);
    record[r::kTaxGroup] = r::kTaxGroupByte;
    record[r::kFlags] = r::kFlagsByte;
    for (std::size_t i = 0; i < r::kReservedSize; ++i) {
        record[r::kReserved + i] = 0;
    }
    for (std::size_t i = 0; i < r::kNumberSize; ++i) {
        // Numbers go in with the lowest byte first: 20000 is 0x4E20, so the field begins 0x20,
        // 0x4E. The field may be at most four bytes wide, because shifting a 32-bit value by 32 or
        // more is undefined.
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
    // The total must agree with the sale line below. The bytes read lowest first give 0x4E20, or
    // 20000 hundredths; a quantity of 20000 ten-thousandths is 2, and 2 times a price of 10000
    // hundredths is the same 20000.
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
    // The single byte 0xD3 has become the pair 0xC3 0x93. In these literals a hex escape runs on
    // through any hex digit after it; it ends here because L is not one.
    EXPECT_NE(paper.find("S\xC3\x93L KAMIENNA"), std::string::npos) << paper;
    const auto tally = emulator->tally();
    ASSERT_TRUE(tally) << emulator->messages();
    // The four sequences of the receipt: begin, sale line, end of lines, close.
    EXPECT_EQ(tally->requests, 4u);
    EXPECT_EQ(tally->clean, 4u);
}

// --state on Windows: the rates and the day's receipt kept across a restart
// (the file replaced with MoveFileExW), seen through kestrane.dll and the
// daily report's printout; a damaged state refused with its reason.
TEST_F(ListeningEmulator, StateSurvivesARestart) {
    // Each run's folder is made anew; the state lies beside them.
    const std::string state = " --state ../printer.state";
    // The state path is relative to a run's folder, so ../printer.state from first, second and
    // third is the same file directly in folder_. SetUp only removes that folder, so it is made
    // here.
    fs::create_directories(harness::windowsPath(folder_));
    {
        // Built directly because start() would put every run into folder_ itself. The block's end
        // destroys this emulator before the next one reads the state.
        harness::WindowsPrinterEmulator emulator(PRINTER_EMULATOR_EXE, folder_ + "/first",
                                                 "--listen 127.0.0.1:0" + state);
        const auto name = emulator.lineName();
        ASSERT_TRUE(name) << emulator.messages();
        ::_putenv_s("KESTRANE_COM2", name->c_str());
        ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
        EXPECT_EQ(issue(printer::kWriteVatRates, {0x16, 0x07, 0x00, 0xFF}), KESTRANE_OK);
        // 0x2710 is 10000, or 100,00: one unit at 100,00 in the sale line below, and the sum the
        // second run's report must show.
        EXPECT_EQ(issue(printer::kBeginReceipt, {0x10, 0x27, 0, 0}), KESTRANE_OK);
        EXPECT_EQ(issue(printer::kSaleLine, saleRecord("SOL", 10000, 10000)), KESTRANE_OK);
        EXPECT_EQ(issue(printer::kEndReceiptLines), KESTRANE_OK);
        EXPECT_EQ(issue(printer::kCloseReceipt), KESTRANE_OK);
        library().close();
        ASSERT_TRUE(emulator.interrupt());
        ASSERT_TRUE(emulator.ended(10s)) << emulator.messages();
    }
    {
        harness::WindowsPrinterEmulator emulator(PRINTER_EMULATOR_EXE, folder_ + "/second",
                                                 "--listen 127.0.0.1:0" + state);
        const auto name = emulator.lineName();
        ASSERT_TRUE(name) << emulator.messages();
        ::_putenv_s("KESTRANE_COM2", name->c_str());
        ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
        std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
        std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> params{};
        // Called directly instead of through issue(), because the rates come back in the answer,
        // which issue() discards.
        ASSERT_EQ(library().sequence(printer::kReadVatRates.number, printer::kReadVatRates.mode, 0,
                                     answer.data(), params.data()) &
                      0xFF,
                  KESTRANE_OK)
            << lastError();
        // The extra parentheses keep the commas in the template arguments and braces from being
        // taken as separators between the macro's arguments.
        EXPECT_EQ((std::array<std::uint8_t, 4>{answer[0], answer[1], answer[2], answer[3]}),
                  (std::array<std::uint8_t, 4>{0x16, 0x07, 0x00, 0xFF}));
        // This run has sold nothing, so the one receipt and its 100,00 in the report can only come
        // from the state the first run left.
        EXPECT_EQ(issue(printer::kDailyReport), KESTRANE_OK);
        library().close();
        ASSERT_TRUE(emulator.interrupt());
        ASSERT_TRUE(emulator.ended(10s)) << emulator.messages();
        const std::string paper = emulator.paper();
        // The space after the number keeps a report numbered 10 or more from matching.
        EXPECT_NE(paper.find("RAPORT FISKALNY DOBOWY nr 1 "), std::string::npos) << paper;
        EXPECT_NE(paper.find("Liczba paragon\xC3\xB3w: 1"), std::string::npos) << paper;
        EXPECT_NE(paper.find("Sprzeda\xC5\xBC PLN 100,00"), std::string::npos) << paper;
    }
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the emulator starts. It replaces the good state, and its second line
        // holds a report number that is not a number.
        std::ofstream(harness::windowsPath(folder_ + "/printer.state"), std::ios::binary)
            << "printer-emulator-state 1\nreport-number x\n";
        harness::WindowsPrinterEmulator emulator(PRINTER_EMULATOR_EXE, folder_ + "/third",
                                                 "--listen 127.0.0.1:0" + state);
        // No interrupt is sent: the emulator has to give up by itself at startup, with status 1.
        ASSERT_TRUE(emulator.ended(20s));
        EXPECT_EQ(emulator.exitStatus(), 1);
        EXPECT_NE(emulator.messages().find("printer-emulator: --state ../printer.state: line 2: "
                                           "report-number is not a whole number"),
                  std::string::npos)
            << emulator.messages();
    }
}

TEST_F(ListeningEmulator, PortAlreadyTakenIsRefused) {
    auto first = start("--listen 127.0.0.1:0");
    ASSERT_TRUE(first);
    // start() returns an emulator only after reading its name, so there is one to take here.
    const std::string name = *first->lineName();
    const std::string port = name.substr(name.rfind(':') + 1);
    // Built directly, not with start(), so that KESTRANE_COM2 goes on naming the first emulator,
    // which the end of the test talks to.
    harness::WindowsPrinterEmulator second(PRINTER_EMULATOR_EXE, folder_ + "/other",
                                           "--listen 127.0.0.1:" + port);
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

// ---- the control channel: a named pipe --------------------------------------

// A client of the pipe, as the panel is one: a line out, lines in.
class PipeClient {
  public:
    explicit PipeClient(const std::string &path) {
        // The emulator may not have made its pipe yet, so a name not found is tried again for up
        // to 10 seconds. Success or another error ends the wait at once, and connected() tells
        // which it was.
        for (auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            pipe_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
            if (pipe_ != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
                return;
            }
        }
    }
    ~PipeClient() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(pipe_);
        }
    }
    bool connected() const { return pipe_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return pipe_; }

    bool send(const std::string &line) {
        const std::string text = line + "\n";
        DWORD written = 0;
        return ::WriteFile(pipe_, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr) &&
               written == text.size();
    }
    // The next line, without its end; nothing when the emulator closed the
    // pipe or none came within 10 seconds.
    std::optional<std::string> line() {
        // Whole lines already received are handed out before the pipe is looked at again. If "ok"
        // and an event arrive in one piece, this call returns "ok" and the event waits in in_ for
        // the next call.
        for (auto until = std::chrono::steady_clock::now() + 10s;;) {
            if (const auto end = in_.find('\n'); end != std::string::npos) {
                std::string line = in_.substr(0, end);
                in_.erase(0, end + 1);
                return line;
            }
            DWORD available = 0;
            // ReadFile on this handle would block until something came, so the pipe is peeked at
            // first; that is what makes the 10-second limit possible. A failed peek means the
            // connection is over and sets closed_, while a timeout leaves it false.
            if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) {
                closed_ = true;
                return std::nullopt;
            }
            if (available == 0) {
                if (std::chrono::steady_clock::now() >= until) {
                    return std::nullopt;
                }
                std::this_thread::sleep_for(5ms);
                continue;
            }
            // Asking for no more than the peek reported keeps the read from waiting.
            std::string piece(available, '\0');
            DWORD got = 0;
            if (!::ReadFile(pipe_, piece.data(), available, &got, nullptr)) {
                closed_ = true;
                return std::nullopt;
            }
            in_.append(piece, 0, got);
        }
    }
    // The answer to one command.
    std::string ask(const std::string &command) {
        if (!send(command)) {
            return "(not sent)";
        }
        // The next line is taken as the answer, whatever it is. While watching, events already
        // sent must be read first, or one of them would be returned here.
        return line().value_or("(no answer)");
    }
    // Lines until one that begins with start (events come in between).
    std::optional<std::string> lineBeginning(const std::string &start) {
        // Lines that do not match are dropped for good. The 10 seconds apply to each line, so the
        // whole wait can be longer if others keep coming.
        while (auto next = line()) {
            if (next->rfind(start, 0) == 0) {
                return next;
            }
        }
        return std::nullopt;
    }
    // Tells a closed pipe from a mere timeout after line() has returned nothing.
    bool closed() const { return closed_; }

  private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    // Bytes received but not yet returned, possibly ending in an unfinished line.
    std::string in_;
    bool closed_ = false;
};

std::string pipeName(const char *what) {
    return "printer-emulator-test-" + std::to_string(::GetCurrentProcessId()) + "-" + what;
}

std::string sidText(PSID sid) {
    LPSTR text = nullptr;
    ::ConvertSidToStringSidA(sid, &text);
    // The text is allocated by Windows and is copied before it is freed. A failed conversion gives
    // an empty string.
    std::string result = text != nullptr ? text : "";
    ::LocalFree(text);
    return result;
}

std::string ourUserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // Windows writes the TOKEN_USER and the SID it points to into this one buffer, so the SID has
    // to be turned into text before the function returns.
    std::array<std::uint8_t, 256> user{};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, user.data(), user.size(), &size);
    ::CloseHandle(token);
    return sidText(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
}

TEST_F(ListeningEmulator, ControlPipeTakesTheCommandsAndTellsTheEvents) {
    const std::string name = pipeName("commands");
    auto emulator = start("--listen 127.0.0.1:0 --control " + name);
    ASSERT_TRUE(emulator);
    PipeClient client("\\\\.\\pipe\\" + name);
    ASSERT_TRUE(client.connected()) << "error " << ::GetLastError();
    EXPECT_EQ(client.ask("status"), "ok 0x20");
    // Paper-out adds the bit 0x40 to the idle status: 0x20 and 0x40 make 0x60.
    EXPECT_EQ(client.ask("paper-out on"), "ok 0x60 paper-out");
    // The switch changes the status byte the library reads.
    ASSERT_LE(library().open(2, 9600, 1, 1), 0) << lastError();
    std::vector<std::uint8_t> params(KESTRANE_BLOCK_SIZE);
    std::array<std::uint8_t, KESTRANE_BLOCK_SIZE> answer{};
    const auto &status = printer::kStatusRequest;
    // Called directly because the status byte itself is wanted, not just the result.
    ASSERT_EQ(library().sequence(status.number, status.mode, status.paramLength, answer.data(),
                                 params.data()) &
                  0xFF,
              KESTRANE_OK);
    EXPECT_EQ(answer[0], 0x60);
    // A watcher is told of each request, and of the status that changes.
    EXPECT_EQ(client.ask("watch on"), "ok");
    EXPECT_EQ(issue(printer::kStatusRequest), KESTRANE_OK);
    // The event is read off the pipe here so that the next ask() finds its own answer first.
    const auto request = client.lineBeginning("event request");
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, "event request seq=91 mode=2 len=0 reply=clean data=60");
    EXPECT_EQ(client.ask("paper-out off"), "ok 0x20");
    // The answer to the command comes before the event it causes, so plain line() is enough here.
    EXPECT_EQ(client.line().value_or(""), "event status 0x20");
    EXPECT_EQ(client.ask("watch off"), "ok");
    // A line over the bound is refused whole, and the channel goes on.
    EXPECT_EQ(client.ask(std::string(600, 'x')),
              "error: line longer than 512 bytes; nothing changed");
    EXPECT_EQ(client.ask("bogus"), "error: unknown command \"bogus\" (help lists the commands)");
    const std::string tally = client.ask("tally");
    // Two requests: the direct status call and the one made through issue(). Commands on the pipe
    // are not counted.
    EXPECT_EQ(tally.rfind("ok tally: requests=2 clean=2 ", 0), 0u) << tally;
    // Only our user may open the pipe: its access list names us alone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // This will point into the descriptor, so it is used only until the descriptor is freed and is
    // not freed separately.
    PACL dacl = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client.handle(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A null list would not mean an empty one: Windows then grants everyone full access.
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void *ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is the first part of the SID, which runs on past the end of the structure, so its
    // address serves as the SID's.
    EXPECT_EQ(sidText(const_cast<DWORD *>(&allowed->SidStart)), ourUserSid());
    ::LocalFree(descriptor);
    library().close();
    ASSERT_TRUE(emulator->interrupt());
    EXPECT_TRUE(emulator->ended(10s));
}

TEST_F(ListeningEmulator, ControlPipeTurnsAwayConnectionsBeyondTheLimit) {
    const std::string name = pipeName("limit");
    auto emulator = start("--listen 127.0.0.1:0 --control " + name);
    ASSERT_TRUE(emulator);
    const std::string path = "\\\\.\\pipe\\" + name;
    std::vector<std::unique_ptr<PipeClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<PipeClient>(path));
        ASSERT_TRUE(clients.back()->connected()) << i;
        // Waiting for the answer makes sure the emulator has taken this connection before the next
        // one arrives.
        EXPECT_EQ(clients.back()->ask("status"), "ok 0x20") << i;
    }
    PipeClient extra(path);
    // Windows lets the seventeenth client connect; the refusal comes from the emulator as a line,
    // followed by closing the pipe. The second read must therefore end with closed() true, not by
    // timing out.
    ASSERT_TRUE(extra.connected());
    EXPECT_EQ(extra.line().value_or("(none)"), "error: too many connections (16)");
    EXPECT_FALSE(extra.line());
    EXPECT_TRUE(extra.closed());
    // One leaves: the next one is taken, once the emulator has seen it go
    // (a pipe tells it when it next looks).
    clients.pop_back();
    std::string answer;
    // Each attempt needs a new client, since a refused connection is closed by the emulator. Only
    // the limit's own refusal is tried again; any other answer ends the loop and is judged after
    // it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        PipeClient next(path);
        ASSERT_TRUE(next.connected());
        answer = next.ask("status");
        if (answer != "error: too many connections (16)") {
            break;
        }
    }
    EXPECT_EQ(answer, "ok 0x20");
    // Fifteen clients are still connected here, so this also checks that open connections do not
    // hold up the ending.
    ASSERT_TRUE(emulator->interrupt());
    EXPECT_TRUE(emulator->ended(10s));
}

TEST_F(ListeningEmulator, ControlPipeNameTakenFirstIsRefused) {
    const std::string name = pipeName("taken");
    // Another program's pipe of that name, made first.
    const HANDLE squatter =
        ::CreateNamedPipeA(("\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    // The pipe allows unlimited instances, so Windows would not turn down another one for their
    // number; the emulator has to notice that the name is in use.
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    // start() would record a missing line name as a test failure, but here the emulator is meant
    // to give up, so it is built directly.
    harness::WindowsPrinterEmulator emulator(PRINTER_EMULATOR_EXE, folder_,
                                             "--listen 127.0.0.1:0 --control " + name);
    ASSERT_TRUE(emulator.started());
    ASSERT_TRUE(emulator.ended(20s));
    EXPECT_EQ(emulator.exitStatus(), 1);
    EXPECT_NE(emulator.messages().find("a pipe of that name is there already"), std::string::npos)
        << emulator.messages();
    ::CloseHandle(squatter);
}

} // namespace
