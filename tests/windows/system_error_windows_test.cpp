// Windows error codes as the library's Polish texts give them, under Wine:
// Polish words of our own for the common ones (the system's are English
// there), the code always, and the system's own text for the rest.
#include "system_error.h"

// winsock2.h before windows.h, which would bring in the older winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

int g_failures = 0;

void checkText(const std::string &actual, const std::string &expected, int line) {
    if (actual != expected) {
        ++g_failures;
        std::printf("  FAILED (line %d): \"%s\", expected \"%s\"\n", line, actual.c_str(),
                    expected.c_str());
    }
}

void check(bool ok, const std::string &what, int line) {
    if (!ok) {
        ++g_failures;
        std::printf("  FAILED (line %d): %s\n", line, what.c_str());
    }
}

} // namespace

int main() {
    using kestrane::systemErrorText;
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
        checkText(systemErrorText(c.error), c.text, __LINE__);
    }

    // Every entry: one per code, words of our own, short enough to leave the
    // last error's 255 bytes to the port and the rest of the text.
    std::set<int> seen;
    for (const kestrane::SystemErrorWords &entry : kestrane::polishSystemErrors()) {
        const std::string words = entry.words;
        const std::string code = std::to_string(entry.error);
        check(seen.insert(entry.error).second, "code " + code + " twice in the table", __LINE__);
        check(!words.empty() && words.size() <= 60, "words of code " + code, __LINE__);
        check(words != kestrane::systemOwnErrorText(entry.error),
              "the system's own text for code " + code, __LINE__);
        checkText(systemErrorText(entry.error), words + ", błąd " + code, __LINE__);
    }
    check(seen.size() >= 30, "a table of " + std::to_string(seen.size()) + " codes", __LINE__);

    // A rare code keeps the system's text; one the system has no text for
    // keeps its number.
    const std::string exists = kestrane::systemOwnErrorText(ERROR_FILE_EXISTS);
    check(!exists.empty() && exists.back() != '.', "the system's text for code 80", __LINE__);
    checkText(systemErrorText(ERROR_FILE_EXISTS), exists + ", błąd 80", __LINE__);
    checkText(systemErrorText(0x2FFFFFFF), "błąd systemu 805306367", __LINE__);

    std::printf("%s: %d failed\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    return g_failures == 0 ? 0 : 1;
}
