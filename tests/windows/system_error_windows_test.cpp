// Windows error codes as the library's Polish texts give them, under Wine:
// Polish words of our own for the common ones (the system's are English
// there), the code always, and the system's own text for the rest.
#include "system_error.h"

#include <gtest/gtest.h>
// Winsock first: it must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <set>
#include <string>

namespace {

using kestrane::systemErrorText;

TEST(SystemErrorWindows, CommonCodesInPolishWithTheirCode) {
    struct Case {
        int error;
        const char *text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "nie znaleziono pliku, błąd 2"},
        {ERROR_PATH_NOT_FOUND, "nie znaleziono ścieżki, błąd 3"},
        {ERROR_ACCESS_DENIED, "odmowa dostępu, błąd 5"},
        {ERROR_SHARING_VIOLATION, "port lub plik używany przez inny program, błąd 32"},
        {ERROR_GEN_FAILURE, "urządzenie nie działa, błąd 31"},
        {ERROR_NOT_READY, "urządzenie nie jest gotowe, błąd 21"},
        {ERROR_INVALID_FUNCTION, "niepoprawna funkcja dla urządzenia, błąd 1"},
        {ERROR_IO_DEVICE, "błąd wejścia/wyjścia urządzenia, błąd 1117"},
        {ERROR_SEM_TIMEOUT, "przekroczony czas oczekiwania, błąd 121"},
        {ERROR_DEVICE_NOT_CONNECTED, "urządzenie nie jest podłączone, błąd 1167"},
        {WSAECONNREFUSED, "połączenie odrzucone, błąd 10061"},
        {WSAECONNRESET, "połączenie zerwane przez drugą stronę, błąd 10054"},
        {WSAENETUNREACH, "sieć nieosiągalna, błąd 10051"},
        {WSAEHOSTUNREACH, "host nieosiągalny, błąd 10065"},
        {WSAETIMEDOUT, "przekroczony czas połączenia, błąd 10060"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorText(c.error), c.text);
    }
}

// Every entry: one per code, words of our own, short enough to leave the
// last error's 255 bytes to the port and the rest of the text.
TEST(SystemErrorWindows, TableHasOneEntryPerCodeAndItsOwnWords) {
    std::set<int> seen;
    for (const kestrane::SystemErrorWords &entry : kestrane::polishSystemErrors()) {
        SCOPED_TRACE(entry.error);
        EXPECT_TRUE(seen.insert(entry.error).second) << "twice in the table";
        const std::string words = entry.words;
        EXPECT_FALSE(words.empty());
        EXPECT_LE(words.size(), 60u);
        EXPECT_NE(words, kestrane::systemOwnErrorText(entry.error));
        EXPECT_EQ(systemErrorText(entry.error), words + ", błąd " + std::to_string(entry.error));
    }
    EXPECT_GE(seen.size(), 30u);
}

// A rare code keeps the system's text; one the system has no text for keeps
// its number.
TEST(SystemErrorWindows, RareCodeKeepsTheSystemsTextOrItsNumber) {
    const std::string exists = kestrane::systemOwnErrorText(ERROR_FILE_EXISTS);
    EXPECT_FALSE(exists.empty());
    if (!exists.empty()) {
        EXPECT_NE(exists.back(), '.');
    }
    EXPECT_EQ(systemErrorText(ERROR_FILE_EXISTS), exists + ", błąd 80");
    EXPECT_EQ(systemErrorText(0x2FFFFFFF), "błąd systemu 805306367");
}

} // namespace
