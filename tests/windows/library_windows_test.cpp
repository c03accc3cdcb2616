// kestrane.dll under Wine, through its four exported functions, against the
// Linux printer emulator on a pseudo-terminal that Wine serves as a COM port:
// what only Windows has (COM port names, Wine's COM links, wide paths, named
// pipes, Winsock), and the DLL loaded and bound by name as a Windows program
// loads it. The cases both platforms share are in
// tests/link/library_on_emulator_test.cpp. Needs WINEPREFIX (the prefix whose
// dosdevices get the COM links) and PRINTER_EMULATOR (the Linux
// printer-emulator).
//
// What Wine cannot show, and so is not tested here:
// - exclusive open: Wine lets a second CreateFile open a COM port that is
//   already open, so "port held by another program" (7) never happens;
// - a vanished line as Windows reports it: under Wine, reads of a hung-up
//   pseudo-terminal return no bytes until their time-out ends, and only the
//   line's state calls fail afterwards (error 21); a real driver's errors on
//   an unplugged adapter differ, and the library takes any failure as 28.
#include "harness/windows_emulator.h"
#include "harness/windows_ser2net.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using harness::WindowsEmulator;
using harness::WindowsSer2net;

// ---- the DLL, loaded as a Windows program loads it -------------------------

struct Library {
    decltype(&iInitializePort) open = nullptr;
    decltype(&UnInitializePort) close = nullptr;
    decltype(&IsError) isError = nullptr;
    decltype(&RSSequence) sequence = nullptr;
};

Library g_dll;

template <typename Function>
void bind(HMODULE module, const char *name, Function &function, std::string &failure) {
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
    if (function == nullptr) {
        failure += "GetProcAddress(" + std::string(name) + ") failed: error " +
                   std::to_string(::GetLastError()) + "\n";
    }
}

// Loads the DLL beside the program once; empty when that worked.
const std::string &loadFailure() {
    static const std::string failure = [] {
        const HMODULE module = ::LoadLibraryW(L"kestrane.dll");
        if (module == nullptr) {
            return "LoadLibrary(kestrane.dll) failed: error " + std::to_string(::GetLastError());
        }
        std::string failed;
        bind(module, "iInitializePort", g_dll.open, failed);
        bind(module, "UnInitializePort", g_dll.close, failed);
        bind(module, "IsError", g_dll.isError, failed);
        bind(module, "RSSequence", g_dll.sequence, failed);
        return failed;
    }();
    return failure;
}

// ---- checks -----------------------------------------------------------------

// Texts are Windows-1250 bytes; non-ASCII shown as \xNN.
std::string printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// For EXPECT_PRED_FORMAT2: the text holds the part.
::testing::AssertionResult textContains(const char *textExpression, const char *partExpression,
                                        const std::string &text, const std::string &part) {
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << textExpression << " is \"" << printable(text) << "\", which does not contain "
           << partExpression << " = \"" << printable(part) << "\"";
}

// ---- helpers ------------------------------------------------------------------

struct LastError {
    int number;
    std::string text;
};

LastError lastError() {
    std::array<char, 256> block;
    block.fill('\x7F');
    char *message = block.data();
    std::int32_t number = -12345;
    g_dll.isError(&message, &number);
    EXPECT_TRUE(message == block.data()); // the caller's pointer stays as it was
    return {number, std::string(block.data())};
}

struct Blocks {
    std::array<unsigned char, 256> answer{};
    std::array<unsigned char, 256> params{};
};

int send(const printer::SequenceFormat &format, Blocks &blocks) {
    return g_dll.sequence(format.number, format.mode, format.paramLength, blocks.answer.data(),
                          blocks.params.data());
}

double nowMs() {
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}

void setOverride(int port, const std::string &path) {
    const std::string name = "KESTRANE_COM" + std::to_string(port);
    ::_putenv_s(name.c_str(), path.c_str()); // the C runtime's environment, which the DLL reads
}

void clearOverrides() {
    for (int port = 1; port <= 5; ++port) {
        ::_putenv_s(("KESTRANE_COM" + std::to_string(port)).c_str(), "");
    }
    ::_putenv_s("KESTRANE_COM257", "");
}

// Opens port 1 on the given device path.
int openOn(const std::string &path, int timeoutA = 1, int timeoutB = 1, int baud = 9600) {
    setOverride(1, path);
    return g_dll.open(1, baud, timeoutA, timeoutB);
}

void clearTrace() {
    ::SetEnvironmentVariableW(L"KESTRANE_TRACE", nullptr);
}

// Each case links its emulators as COM ports of its own, so cases never meet;
// each ends with the port closed and no override or trace left.
class KestraneDll : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(loadFailure(), ""); }
    void TearDown() override {
        if (g_dll.close != nullptr) {
            g_dll.close();
        }
        clearOverrides();
        clearTrace();
    }
};

// ---- cases ----------------------------------------------------------------------

TEST_F(KestraneDll, PortNumberMapsToComPort) {
    // No override: port 4 is \\.\COM4.
    WindowsEmulator emulator(4);
    clearOverrides();
    EXPECT_EQ(g_dll.open(4, 9600, 1, 1), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.answer[0], 0x20);
    // A failure names the port and its device.
    EXPECT_EQ(g_dll.sequence(91, 2, 300, blocks.answer.data(), blocks.params.data()),
              KESTRANE_BAD_ARGUMENT);
    g_dll.close();
    EXPECT_EQ(g_dll.open(4, 1234, 1, 1), KESTRANE_OPEN_BAD_SPEED);
    EXPECT_EQ(lastError().text, "Port COM4 (\\\\.\\COM4): nieobs\xB3ugiwana pr\xEA"
                                "dko\x9C\xE6 transmisji 1234 bod\xF3w");

    // KESTRANE_COM3 sends port 3 to the emulator's COM4.
    setOverride(3, emulator.devicePath());
    EXPECT_EQ(g_dll.open(3, 9600, 1, 1), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    g_dll.close();
    clearOverrides();
}

TEST_F(KestraneDll, OpenFailures) {
    const std::string prefix = harness::winePrefix();
    // COM20 has no link at all (the test command leaves the prefix without
    // COM links); COM21 is a link to /dev/null; and a plain file.
    harness::startUnixShell("ln -sfn /dev/null '" + prefix + "/dosdevices/com21'");
    const std::string plainFile = harness::windowsPath(prefix + "/not-a-port.txt");
    {
        const HANDLE file =
            ::CreateFileA(plainFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_TRUE(file != INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }
    for (int waited = 0; waited < 5000 && !harness::comPortExists(21); waited += 10) {
        ::Sleep(10);
    }
    WindowsEmulator emulator(22);

    struct Case {
        const char *name;
        int port;
        std::string path;
        int baud;
        int timeout;
        int number;
        std::string text;
        bool wholeText;
    };
    const Case cases[] = {
        {"no such port", 1, "\\\\.\\COM20", 9600, 1, KESTRANE_OPEN_MISSING,
         "Port COM1 (\\\\.\\COM20): urz\xB9"
         "dzenie nie istnieje (nie znaleziono pliku, b\xB3\xB9"
         "d 2); ",
         false},
        {"link to /dev/null", 1, "\\\\.\\COM21", 9600, 1, KESTRANE_OPEN_NOT_TTY,
         "Port COM1 (\\\\.\\COM21): to nie jest port szeregowy (", false},
        {"plain file", 1, plainFile, 9600, 1, KESTRANE_OPEN_NOT_TTY, "to nie jest port szeregowy (",
         false},
        // Wine takes 14400 and runs the line at 38400; the speed read back tells.
        {"speed the line does not run", 1, emulator.devicePath(), 14400, 1, KESTRANE_OPEN_FAILED,
         "Port COM1 (\\\\.\\COM22): nie mo\xBFna ustawi\xE6 parametr\xF3w transmisji (niepoprawny "
         "parametr, b\xB3\xB9"
         "d 87)",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOverride(1, c.path);
        setOverride(257, c.path);
        EXPECT_EQ(g_dll.open(c.port, c.baud, c.timeout, c.timeout), c.number);
        const LastError error = lastError();
        std::printf("    %d: %s\n", error.number, printable(error.text).c_str());
        EXPECT_EQ(error.number, c.number);
        if (c.wholeText) {
            EXPECT_EQ(error.text, c.text);
        } else {
            EXPECT_PRED_FORMAT2(textContains, error.text, c.text);
        }
        Blocks blocks; // nothing is open after a failed open
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
    }
    ::DeleteFileA(plainFile.c_str());
    harness::startUnixShell("rm -f '" + prefix + "/dosdevices/com21'");
    clearOverrides();

    // The same port opens at once afterwards, and at every speed Wine runs.
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        EXPECT_EQ(openOn(emulator.devicePath(), 1, 1, baud), 0);
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    }
    g_dll.close();
    clearOverrides();
}

// The emulator killed and started again on the same COM port while the port
// stays open: the line is lost, each request meanwhile fails at once saying
// so, and the requests after the return are answered with no new open.
TEST_F(KestraneDll, LostLineComesBackByItself) {
    auto emulator = std::make_unique<WindowsEmulator>(27);
    EXPECT_EQ(openOn(emulator->devicePath(), 1, 1), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    emulator->unplugAfter(0);
    // The kill comes from another process: requests are answered until then.
    int result = KESTRANE_OK;
    for (int i = 0; i < 1000 && result == KESTRANE_OK; ++i) {
        result = send(printer::kStatusRequest, blocks);
    }
    EXPECT_EQ(result, KESTRANE_IO_ERROR);
    EXPECT_PRED_FORMAT2(textContains, lastError().text,
                        "B\xB3\xB9"
                        "d linii na porcie COM1 (\\\\.\\COM27)");
    for (int i = 0; i < 3; ++i) {
        const double started = nowMs();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
        EXPECT_TRUE(nowMs() - started < 500);
        EXPECT_PRED_FORMAT2(textContains, lastError().text,
                            "Linia portu COM1 (\\\\.\\COM27) utracona, ponawiam "
                            "po\xB3\xB9"
                            "czenie: urz\xB9"
                            "dzenie nie istnieje (nie znaleziono pliku, b\xB3\xB9"
                            "d 2)");
    }
    std::printf("    %s\n", printable(lastError().text).c_str());

    emulator = std::make_unique<WindowsEmulator>(27);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
        EXPECT_EQ(blocks.answer[0], 32);
    }
    EXPECT_EQ(lastError().number, 0);
    g_dll.close();
    EXPECT_TRUE(emulator->stop());
    EXPECT_PRED_FORMAT2(textContains, emulator->errors(), "requests=5 clean=5 ");
}

// What the file at path holds; empty when it cannot be read.
std::string wholeFile(const std::wstring &path) {
    std::string text;
    if (FILE *file = ::_wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// The exchange trace in a file whose path Windows-1250 could not even name
// (UTF-16 from the environment): the open, both sequences, the close.
TEST_F(KestraneDll, TraceUnderAUnicodePathRecordsTheSession) {
    wchar_t temp[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    const std::wstring path = std::wstring(temp) + L"\u015blad-\u0142\u0105cza-\u4e32\u53e3-" +
                              std::to_wstring(::GetCurrentProcessId()) + L".trace";
    ::DeleteFileW(path.c_str());
    EXPECT_TRUE(::SetEnvironmentVariableW(L"KESTRANE_TRACE", path.c_str()));

    WindowsEmulator emulator(24, {"--fail", "37=4"});
    EXPECT_EQ(openOn(emulator.devicePath()), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(send(printer::kDailyReport, blocks), KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(g_dll.close(), 0);

    const std::string text = wholeFile(path);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(static_cast<long long>(lines.size()), 6);
    if (lines.size() == 6) {
        EXPECT_EQ(lines[0], "kestrane-trace 1");
        EXPECT_PRED_FORMAT2(textContains, lines[1], "Z session pid=");
        EXPECT_PRED_FORMAT2(textContains, lines[2],
                            "Z open port=1 device=\"\\\\\\\\.\\\\COM24\" baud=9600 "
                            "timeout-a=1 timeout-b=1 result=0 ms=");
        EXPECT_PRED_FORMAT2(textContains, lines[3],
                            "Z exchange port=1 sequence=91 mode=2 request=02");
        EXPECT_PRED_FORMAT2(textContains, lines[3], " result=0 ms=");
        EXPECT_PRED_FORMAT2(textContains, lines[4],
                            "Z exchange port=1 sequence=37 mode=1 request=02");
        EXPECT_PRED_FORMAT2(textContains, lines[4], " result=25 ms=");
        // The error text in UTF-8.
        EXPECT_PRED_FORMAT2(textContains, lines[4],
                            "error=\"Drukarka odrzuci\xC5\x82"
                            "a sekwencj\xC4\x99 37 (tryb 1)");
        EXPECT_PRED_FORMAT2(textContains, lines[5], "Z close port=1 result=0 ms=");
    }
    ::DeleteFileW(path.c_str());
}

// A session on COM<com> whose trace the library cannot use: the calls
// return what they would without it.
void callsAsWithoutTrace(int com) {
    WindowsEmulator emulator(com, {"--fail", "37=4"});
    EXPECT_EQ(openOn(emulator.devicePath()), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.answer[0], 0x20);
    EXPECT_EQ(send(printer::kDailyReport, blocks), KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(lastError().number, KESTRANE_PRINTER_ERROR);
    EXPECT_EQ(g_dll.close(), 0);
}

// A trace in a directory that does not exist.
TEST_F(KestraneDll, TraceThatCannotBeOpenedChangesNoResult) {
    EXPECT_TRUE(::SetEnvironmentVariableW(L"KESTRANE_TRACE", L"Z:\\no-such-directory\\x.trace"));
    callsAsWithoutTrace(25);
}

// A named pipe whose server never reads, as the trace: refused as not a file
// before a byte is written (a write could wait for ever), with the line that
// says so, and the calls return what they would without it.
TEST_F(KestraneDll, TraceToAPipeIsRefused) {
    const std::wstring name =
        L"\\\\.\\pipe\\kestrane-trace-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    EXPECT_TRUE(server != INVALID_HANDLE_VALUE);
    EXPECT_TRUE(::SetEnvironmentVariableW(L"KESTRANE_TRACE", name.c_str()));
    // The library's standard error (the C runtime's, shared with the DLL),
    // into a file to read back.
    wchar_t temp[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    EXPECT_TRUE(length > 0 && length < MAX_PATH);
    const std::wstring errors = std::wstring(temp) + L"kestrane-trace-errors-" +
                                std::to_wstring(::GetCurrentProcessId()) + L".txt";
    EXPECT_TRUE(::_wfreopen(errors.c_str(), L"w", stderr) != nullptr);
    callsAsWithoutTrace(26);
    std::fflush(stderr);
    const std::string said = wholeFile(errors);
    EXPECT_PRED_FORMAT2(textContains, said, "kestrane: trace off: cannot open \"");
    EXPECT_PRED_FORMAT2(textContains, said,
                        "kestrane-trace-" + std::to_string(::GetCurrentProcessId()) +
                            "\": not a regular file");
    // Nothing came through: the pipe is empty, or no longer connected at all
    // (the library let go of it at once).
    DWORD waiting = 0;
    if (::PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr)) {
        EXPECT_EQ(static_cast<long long>(waiting), 0);
    } else {
        const DWORD error = ::GetLastError();
        EXPECT_TRUE(error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED);
    }
    ::CloseHandle(server);
}

// ---- lines over TCP -------------------------------------------------------------
// Debian's ser2net (raw TCP and RFC 2217) in front of the Linux emulator: Winsock on
// loopback, under Wine, to a server we did not write.

// The emulator's pseudo-terminal (the first line it prints), for ser2net.
std::string emulatorTty(const WindowsEmulator &emulator) {
    const std::string output = emulator.output();
    return output.substr(0, output.find('\n'));
}

// A count of the emulator's last tally line ("tally: requests=12 clean=8 ..."),
// -1 when there is none.
long long tallyCount(const std::string &errors, const std::string &name) {
    const std::size_t line = errors.rfind("tally:");
    if (line == std::string::npos) {
        return -1;
    }
    const std::size_t at = errors.find(" " + name + "=", line);
    if (at == std::string::npos) {
        return -1;
    }
    return std::atoll(errors.c_str() + at + name.size() + 2);
}

// What a run of status requests gave, by kind.
struct Results {
    long long ok = 0;
    long long nak = 0;
    long long wrong = 0;
    long long timedOut = 0;
};

// Sends that many status requests on the open port: an answer carries the
// status byte 0x20, and a result of any other kind fails the test.
Results statusRequests(int count) {
    Results results;
    for (int i = 0; i < count; ++i) {
        Blocks blocks;
        const int result = send(printer::kStatusRequest, blocks);
        switch (result) {
        case KESTRANE_OK:
            ++results.ok;
            EXPECT_EQ(blocks.answer[0], 0x20);
            break;
        case KESTRANE_NAK:
            ++results.nak;
            break;
        case KESTRANE_WRONG_ANSWER:
            ++results.wrong;
            break;
        case KESTRANE_RECEIVE_TIMEOUT:
            ++results.timedOut;
            break;
        default:
            ADD_FAILURE() << "request " << i << ": result " << result << ", "
                          << printable(lastError().text);
        }
    }
    std::printf("  %lld ok, %lld NAK, %lld wrong, %lld time-outs of %d\n", results.ok, results.nak,
                results.wrong, results.timedOut, count);
    return results;
}

// The emulator, stopped, counted what the library saw.
void expectTally(WindowsEmulator &emulator, int requests, const Results &results) {
    EXPECT_TRUE(emulator.stop());
    const std::string tally = emulator.errors();
    EXPECT_EQ(tallyCount(tally, "requests"), requests);
    EXPECT_EQ(tallyCount(tally, "clean"), results.ok);
    EXPECT_EQ(tallyCount(tally, "nak"), results.nak);
    EXPECT_EQ(tallyCount(tally, "broken"), results.wrong);
    EXPECT_EQ(tallyCount(tally, "silent"), results.timedOut);
}

TEST_F(KestraneDll, SocketLineThroughSer2net) {
    WindowsEmulator emulator(31, {"--nak-rate", "0.2", "--corrupt-rate", "0.1", "--seed", "3"});
    WindowsSer2net server(emulatorTty(emulator));
    setOverride(2, server.url());
    EXPECT_EQ(g_dll.open(2, 9600, 1, 1), 0);
    EXPECT_EQ(lastError().text, "");
    // Over 256 requests the rolling tag takes every byte value, 0xFF and 0x0D
    // among them.
    constexpr int kRequests = 300;
    const Results results = statusRequests(kRequests);
    EXPECT_EQ(results.timedOut, 0);
    g_dll.close();
    expectTally(emulator, kRequests, results);
    clearOverrides();
}

// Parameter and answer bytes 0xFF and 0x0D both ways, a silent printer's
// receive time-out on time, and the server's end as a line failure (28).
TEST_F(KestraneDll, SocketLineBytesTimeoutsAndLoss) {
    WindowsEmulator emulator(32);
    WindowsSer2net server(emulatorTty(emulator));
    setOverride(2, server.url());
    EXPECT_EQ(g_dll.open(2, 9600, 1, 1), 0);
    Blocks blocks;
    const std::array<unsigned char, 4> rates = {0xFF, 0x0D, 0xFF, 0x0A};
    std::copy(rates.begin(), rates.end(), blocks.params.begin());
    EXPECT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK);
    blocks.answer.fill(0);
    EXPECT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK);
    EXPECT_TRUE(std::equal(rates.begin(), rates.end(), blocks.answer.begin()));

    emulator.signal("USR1"); // silent from now on
    ::Sleep(200);
    const double started = nowMs();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
    const double took = nowMs() - started;
    std::printf("  time-out 1 s took %.1f ms\n", took);
    EXPECT_TRUE(took >= 999);
    EXPECT_TRUE(took < 1150);
    EXPECT_EQ(lastError().text, "Przekroczony czas oczekiwania na odpowied\x9F (1 s): sekwencja "
                                "91 (tryb 2), port COM2 (" +
                                    server.url() + ")");

    EXPECT_TRUE(server.stop());
    const double lost = nowMs();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
    EXPECT_TRUE(nowMs() - lost < 900);
    EXPECT_PRED_FORMAT2(textContains, lastError().text,
                        "B\xB3\xB9"
                        "d linii na porcie COM2 (" +
                            server.url() + ")");
    g_dll.close();

    // Nobody listens there now: refused at once.
    const double refused = nowMs();
    EXPECT_EQ(g_dll.open(2, 9600, 5, 5), KESTRANE_OPEN_REFUSED);
    std::printf("  refused after %.1f ms\n", nowMs() - refused);
    EXPECT_TRUE(nowMs() - refused < 3000);
    EXPECT_PRED_FORMAT2(textContains, lastError().text,
                        "Port COM2 (" + server.url() +
                            "): serwer odm\xF3wi\xB3 po\xB3\xB9"
                            "czenia (po\xB3\xB9"
                            "czenie odrzucone, b\xB3\xB9"
                            "d 10061)");
    // An address of a kind the library does not take: nothing is tried.
    setOverride(2, "tcp://127.0.0.1:1");
    EXPECT_EQ(g_dll.open(2, 9600, 1, 1), KESTRANE_OPEN_BAD_ADDRESS);
    EXPECT_EQ(lastError().text, "Port COM2 (tcp://127.0.0.1:1): niepoprawny adres: nieznany "
                                "rodzaj adresu \"tcp://\" (dozwolone socket://HOST:PORT i "
                                "rfc2217://HOST:PORT)");
    clearOverrides();
}

// Debian's ser2net's RFC 2217 accepter in front of the emulator, faults on:
// the speed the open asks for is set on the emulator's tty (ser2net starts it
// at another; read back there with stty), and every result matches the
// emulator's tally. Over 256 requests the rolling tag takes every byte value,
// so 0xFF is doubled on the way both ways.
TEST_F(KestraneDll, Rfc2217LineThroughSer2net) {
    struct Speed {
        int asked;
        int serverStart;
    };
    for (const Speed speed : {Speed{19200, 9600}, Speed{9600, 19200}}) {
        SCOPED_TRACE("asked " + std::to_string(speed.asked) + " baud, ser2net starting at " +
                     std::to_string(speed.serverStart));
        WindowsEmulator emulator(33, {"--nak-rate", "0.2", "--corrupt-rate", "0.1", "--silent-rate",
                                      "0.01", "--seed", "5"});
        const std::string tty = emulatorTty(emulator);
        WindowsSer2net server(tty, WindowsSer2net::Accepter::Rfc2217, speed.serverStart);
        setOverride(2, server.url());
        EXPECT_EQ(g_dll.open(2, speed.asked, 1, 1), 0);
        EXPECT_EQ(lastError().text, "");
        // ser2net holds the tty only while a client is connected: read while
        // the port is open.
        const auto setSpeed = harness::unixShellOutput("stty -F '" + tty + "' speed");
        EXPECT_TRUE(setSpeed.has_value());
        EXPECT_EQ(setSpeed.value_or(""), std::to_string(speed.asked) + "\n");
        constexpr int kRequests = 300;
        const Results results = statusRequests(kRequests);
        g_dll.close();
        expectTally(emulator, kRequests, results);
        EXPECT_TRUE(results.nak > 0 && results.wrong > 0 && results.timedOut > 0);
        clearOverrides();
    }
}

} // namespace
