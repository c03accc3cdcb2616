// The printer-link library through its four C functions against the printer
// emulator, the same cases on both platforms: on Linux the emulator on a
// pseudo-terminal, under Wine the Linux emulator on a COM port (kestrane.dll
// through its import library, as a program that links it calls it). What only
// one platform has is in library_test.cpp and its neighbours (Linux) and in
// tests/windows/library_windows_test.cpp.
#include "harness/emulator_on_port.h"
#include "harness/library_calls.h"
#include "kestrane.h"
#include "printer/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using harness::EmulatorOnPort;
using harness::pointPort;
using harness::library::Blocks;
using harness::library::LastError;
using harness::library::openOn;
using harness::library::send;

// The harness's lastError(), checked at every call for what it reports
// beside the error itself.
LastError lastError() {
    const LastError error = harness::library::lastError();
    EXPECT_TRUE(error.pointerKept); // the caller's pointer stays as it was
    return error;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Each case ends with the port closed and no port pointed anywhere.
class LibraryOnEmulator : public ::testing::Test {
  protected:
    void TearDown() override {
        UnInitializePort();
        pointPort(1, "");
        pointPort(2, "");
    }
};

// Arguments of the open out of range, on a port whose device is there: refused
// with the text that names the port (and its device where it was looked up),
// and nothing is open afterwards.
TEST_F(LibraryOnEmulator, OpenArgumentsOutOfRangeAreRefused) {
    EmulatorOnPort emulator;
    const std::string port = "Port COM1 (" + emulator.devicePath() + "): ";
    struct Case {
        const char *name;
        int port;
        int baud;
        int timeout;
        int number;
        std::string text;
        bool wholeText;
    };
    const Case cases[] = {
        {"port 0", 0, 9600, 1, KESTRANE_OPEN_BAD_PORT,
         "Niepoprawny numer portu: 0 (dozwolone od 1 do 256)", true},
        {"port 257", 257, 9600, 1, KESTRANE_OPEN_BAD_PORT,
         "Niepoprawny numer portu: 257 (dozwolone od 1 do 256)", true},
        {"speed 1234", 1, 1234, 1, KESTRANE_OPEN_BAD_SPEED,
         "nieobs\xB3ugiwana pr\xEA"
         "dko\x9C\xE6 transmisji 1234 bod\xF3w",
         false},
        {"speed 600", 1, 600, 1, KESTRANE_OPEN_BAD_SPEED, "transmisji 600", false},
        {"speed 0", 1, 0, 1, KESTRANE_OPEN_BAD_SPEED, "transmisji 0", false},
        {"negative time-out", 1, 9600, -1, KESTRANE_OPEN_BAD_TIMEOUT,
         port + "ujemny czas oczekiwania (nadawanie -1 s, odbi\xF3r -1 s)", true},
        {"time-out of the largest number", 1, 9600, 2147483647, KESTRANE_OPEN_TIMEOUT_TOO_LONG,
         port + "za d\xB3ugi czas oczekiwania (nadawanie 2147483647 s, odbi\xF3r 2147483647 s), "
                "najwy\xBF"
                "ej 600 s",
         true},
        {"time-out past the maximum", 1, 9600, 601, KESTRANE_OPEN_TIMEOUT_TOO_LONG,
         "najwy\xBF"
         "ej 600 s",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pointPort(1, emulator.devicePath());
        pointPort(257, emulator.devicePath());
        EXPECT_EQ(iInitializePort(c.port, c.baud, c.timeout, c.timeout), c.number);
        const LastError error = lastError();
        EXPECT_EQ(error.number, c.number);
        if (c.wholeText) {
            EXPECT_EQ(error.text, c.text);
        } else {
            EXPECT_NE(error.text.find(c.text), std::string::npos) << error.text;
        }
        // Nothing is open after a failed open.
        Blocks blocks;
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
    }
    pointPort(257, "");
    // The same port opens at once afterwards.
    ASSERT_EQ(openOn(emulator.devicePath()), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
}

TEST_F(LibraryOnEmulator, StatusRequestIsAnsweredWithTheStatusByte) {
    EmulatorOnPort emulator;
    ASSERT_EQ(openOn(emulator.devicePath()), 0);
    LastError error = lastError();
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(error.text, "");

    Blocks blocks;
    blocks.answer.fill(0xAA);
    const auto paramsBefore = blocks.params;
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.answer[0], 0x20);
    for (std::size_t i = 1; i < blocks.answer.size(); ++i) {
        ASSERT_EQ(blocks.answer[i], 0xAA) << "answer byte " << i << " written";
    }
    EXPECT_EQ(blocks.params, paramsBefore);
    error = lastError();
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(error.text, "");

    // Parameters go out and answer data come back: the VAT rates round trip.
    const std::array<unsigned char, 4> rates = {23, 8, 5, 0xFF};
    std::copy(rates.begin(), rates.end(), blocks.params.begin());
    const Blocks sent = blocks;
    EXPECT_EQ(send(printer::kWriteVatRates, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.params, sent.params); // Params only read
    blocks.answer.fill(0);
    EXPECT_EQ(send(printer::kReadVatRates, blocks), KESTRANE_OK);
    EXPECT_TRUE(std::equal(rates.begin(), rates.end(), blocks.answer.begin()));
    EXPECT_EQ(UnInitializePort(), 0);
}

// The emulator's faults, each on an emulator of its own: the result, no
// answer data taken, and the text (whole where it is fixed).
TEST_F(LibraryOnEmulator, ResultAndTextFollowTheFault) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        int result;
        std::string text;
        bool wholeText;
        Clock::duration limit; // an answer, not a longer wait
    };
    const Case cases[] = {
        {"silent",
         {"--silent"},
         KESTRANE_RECEIVE_TIMEOUT,
         "Przekroczony czas oczekiwania na odpowied\x9F (1 s): sekwencja 91 (tryb 2)",
         false,
         3s},
        {"NAK",
         {"--nak-rate", "1"},
         KESTRANE_NAK,
         "Drukarka odpowiedzia\xB3"
         "a NAK: sekwencja 91 (tryb 2)",
         true,
         900ms},
        {"broken reply",
         {"--corrupt-rate", "1"},
         KESTRANE_WRONG_ANSWER,
         "Niepoprawna odpowied\x9F drukarki: ",
         false,
         900ms},
        {"refused sequence",
         {"--fail", "91=4"},
         KESTRANE_PRINTER_ERROR,
         "Drukarka odrzuci\xB3"
         "a sekwencj\xEA 91 (tryb 2): b\xB3\xB9"
         "d drukarki nr 4 (paragon nie zosta\xB3 rozpocz\xEAty)",
         true,
         900ms},
        {"unknown printer error",
         {"--fail", "91=99"},
         KESTRANE_PRINTER_ERROR,
         "b\xB3\xB9"
         "d drukarki nr 99 (nieznany b\xB3\xB9"
         "d)",
         false,
         900ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorOnPort emulator(c.options);
        ASSERT_EQ(openOn(emulator.devicePath()), 0);
        Blocks blocks;
        blocks.answer.fill(0xAA);
        const auto started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), c.result);
        EXPECT_LT(Clock::now() - started, c.limit);
        EXPECT_EQ(blocks.answer[0], 0xAA); // no answer data taken
        const LastError error = lastError();
        EXPECT_EQ(error.number, c.result);
        if (c.wholeText) {
            EXPECT_EQ(error.text, c.text);
        } else {
            EXPECT_NE(error.text.find(c.text), std::string::npos) << error.text;
        }
        UnInitializePort();
    }
}

// A silent printer: the receive time-out ends on time, never early, and its
// text names the sequence, the port and its device; with time-out 0 nothing
// is waited for.
TEST_F(LibraryOnEmulator, ReceiveTimeoutEndsOnTime) {
    EmulatorOnPort emulator({"--silent"});
    Blocks blocks;
    for (int seconds : {1, 2}) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(openOn(emulator.devicePath(), 1, seconds), 0);
        const auto started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
        const double took = milliseconds(Clock::now() - started);
        std::printf("  time-out %d s took %.1f ms\n", seconds, took);
        EXPECT_GE(took, seconds * 1000.0 - 1);   // never early
        EXPECT_LT(took, seconds * 1000.0 + 500); // a loaded machine wakes late, not a second late
        EXPECT_EQ(lastError().number, KESTRANE_RECEIVE_TIMEOUT);
        EXPECT_EQ(lastError().text,
                  "Przekroczony czas oczekiwania na odpowied\x9F (" + std::to_string(seconds) +
                      " s): sekwencja 91 (tryb 2), port COM1 (" + emulator.devicePath() + ")");
    }

    ASSERT_EQ(openOn(emulator.devicePath(), 0, 0), 0);
    const auto started = Clock::now();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_RECEIVE_TIMEOUT);
    const double took = milliseconds(Clock::now() - started);
    std::printf("  time-out 0 took %.1f ms\n", took);
    EXPECT_LT(took, 500); // a wait would be one of a second at least
}

TEST_F(LibraryOnEmulator, ZeroTransmitTimeoutSendsWhatTheLineTakes) {
    EmulatorOnPort emulator;
    ASSERT_EQ(openOn(emulator.devicePath(), 0, 1), 0);
    Blocks blocks;
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.answer[0], 0x20);
}

// A line that takes no more bytes (the emulator stopped): once it is full, a
// request ends at the transmit time-out, on time, with its text; with
// time-out 0 the same comes without any call waiting (all-zero write
// time-outs would make Windows wait for ever). Closing dropped the unsent
// bytes, so the line first takes some requests again.
TEST_F(LibraryOnEmulator, LineThatTakesNoBytesGivesTransmitTimeout) {
    EmulatorOnPort emulator;
    ASSERT_EQ(openOn(emulator.devicePath(), 1, 0), 0);
    emulator.stopReading();
    Blocks blocks;
    int result = KESTRANE_RECEIVE_TIMEOUT;
    double lastCall = 0;
    int calls = 0;
    for (; calls < 5000 && result == KESTRANE_RECEIVE_TIMEOUT; ++calls) {
        const auto started = Clock::now();
        result = RSSequence(63, 0, 256, blocks.answer.data(), blocks.params.data());
        lastCall = milliseconds(Clock::now() - started);
    }
    std::printf("  transmit time-out after %d requests, last call %.1f ms\n", calls, lastCall);
    EXPECT_EQ(result, KESTRANE_TRANSMIT_TIMEOUT);
    EXPECT_GE(lastCall, 999);
    EXPECT_LT(lastCall, 1500);
    EXPECT_EQ(lastError().number, KESTRANE_TRANSMIT_TIMEOUT);
    EXPECT_NE(lastError().text.find("Przekroczony czas nadawania (1 s): sekwencja 63 (tryb 0)"),
              std::string::npos)
        << lastError().text;

    ASSERT_EQ(openOn(emulator.devicePath(), 0, 0), 0);
    result = KESTRANE_RECEIVE_TIMEOUT;
    double longestCall = 0;
    for (calls = 0; calls < 5000 && result == KESTRANE_RECEIVE_TIMEOUT; ++calls) {
        const auto started = Clock::now();
        result = RSSequence(63, 0, 256, blocks.answer.data(), blocks.params.data());
        longestCall = std::max(longestCall, milliseconds(Clock::now() - started));
    }
    std::printf("  time-out 0: transmit time-out after %d requests, longest call %.1f ms\n", calls,
                longestCall);
    EXPECT_EQ(result, KESTRANE_TRANSMIT_TIMEOUT);
    EXPECT_LT(longestCall, 100);
}

// The emulator killed while it holds a request, its device gone: the request
// fails as the line's failure long before its time-out, every further one
// at once saying that the line is lost; a new emulator on the device is
// reached by a later open.
TEST_F(LibraryOnEmulator, EmulatorKilledDuringRequest) {
    EmulatorOnPort emulator({"--silent"});
    ASSERT_EQ(openOn(emulator.devicePath(), 1, 10), 0);
    Blocks blocks;
    emulator.unplugAfter(300ms);
    auto started = Clock::now();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
    double took = milliseconds(Clock::now() - started);
    std::printf("  request during which the emulator died: %.1f ms\n", took);
    EXPECT_LT(took, 2000); // far below the 10 s time-out
    EXPECT_EQ(lastError().number, KESTRANE_IO_ERROR);
    EXPECT_NE(lastError().text.find("B\xB3\xB9"
                                    "d linii na porcie COM1 (" +
                                    emulator.devicePath() + "), sekwencja 91 (tryb 2): "),
              std::string::npos)
        << lastError().text;
    // Every further request fails the same way at once, no series of time-outs.
    for (int i = 0; i < 3; ++i) {
        started = Clock::now();
        EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_IO_ERROR);
        took = milliseconds(Clock::now() - started);
        EXPECT_LT(took, 500);
        EXPECT_EQ(lastError().number, KESTRANE_IO_ERROR);
        EXPECT_NE(lastError().text.find("utracona, ponawiam po\xB3\xB9"
                                        "czenie"),
                  std::string::npos)
            << lastError().text;
    }
    UnInitializePort();

    emulator.plugInAgain();
    ASSERT_EQ(openOn(emulator.devicePath()), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
}

// Before an open and after a close nothing is sent; an open while open, on
// the same device or another port, takes over; a second close is no fault.
TEST_F(LibraryOnEmulator, PortNotOpenUntilOpenedAndAfterClose) {
    Blocks blocks;
    UnInitializePort();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
    EXPECT_EQ(lastError().number, KESTRANE_PORT_NOT_OPEN);
    EXPECT_EQ(lastError().text, "Port nie jest otwarty (sekwencja 91)");

    EmulatorOnPort first;
    EmulatorOnPort second;
    ASSERT_EQ(openOn(first.devicePath()), 0);
    ASSERT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    // Open while open: same port again, then another device.
    ASSERT_EQ(openOn(first.devicePath()), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    pointPort(2, second.devicePath());
    ASSERT_EQ(iInitializePort(2, 19200, 1, 1), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);

    UnInitializePort();
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);
    EXPECT_EQ(lastError().number, KESTRANE_PORT_NOT_OPEN);
    UnInitializePort();
    EXPECT_EQ(lastError().number, 0);
    EXPECT_EQ(lastError().text, "");
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_PORT_NOT_OPEN);

    ASSERT_EQ(openOn(first.devicePath()), 0);
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
}

// Arguments out of range or missing blocks: refused with their text, and
// nothing sent (the next request gets its own answer).
TEST_F(LibraryOnEmulator, BadArgumentsAreRefusedWithTheirText) {
    EmulatorOnPort emulator;
    ASSERT_EQ(openOn(emulator.devicePath()), 0);
    Blocks blocks;
    struct Case {
        int sequence, mode, length;
        bool answer, params;
        const char *text;
    };
    const Case cases[] = {
        {91, 2, 257, true, true,
         "Niepoprawna d\xB3ugo\x9C\xE6 parametr\xF3w: 257 (dozwolone od 0 do 256)"},
        {91, 2, -1, true, true,
         "Niepoprawna d\xB3ugo\x9C\xE6 parametr\xF3w: -1 (dozwolone od 0 do 256)"},
        {300, 2, 0, true, true, "Niepoprawny numer sekwencji: 300 (dozwolone od 0 do 255)"},
        {91, -1, 0, true, true, "Niepoprawny tryb sekwencji 91: -1 (dozwolone od 0 do 255)"},
        {91, 2, 0, false, true, "Brak bloku odpowiedzi"},
        {68, 1, 4, true, false, "Brak bloku parametr\xF3w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RSSequence(c.sequence, c.mode, c.length,
                             c.answer ? blocks.answer.data() : nullptr,
                             c.params ? blocks.params.data() : nullptr),
                  KESTRANE_BAD_ARGUMENT);
        EXPECT_EQ(lastError().number, KESTRANE_BAD_ARGUMENT);
        EXPECT_EQ(lastError().text, c.text);
    }
    EXPECT_EQ(send(printer::kStatusRequest, blocks), KESTRANE_OK);
    EXPECT_EQ(blocks.answer[0], 0x20);
}

} // namespace
