// The system's error numbers as the library's Polish texts give them: Polish
// words of our own for the common ones, the number always, and the system's
// text in the C locale for the rest, whatever locale the program set.
#include "system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <set>
#include <string>

namespace {

using kestrane::systemErrorText;

TEST(SystemErrorText, CommonErrorsInPolishWithTheirNumber) {
    struct Case {
        int error;
        const char *text;
    };
    const Case cases[] = {
        {ENOENT, "brak pliku lub katalogu, errno 2"},
        {EACCES, "odmowa dostępu, errno 13"},
        {EPERM, "operacja niedozwolona, errno 1"},
        {EBUSY, "urządzenie lub zasób zajęty, errno 16"},
        {EAGAIN, "zasób chwilowo niedostępny, errno 11"},
        {ENOTTY, "urządzenie nie jest terminalem, errno 25"},
        {EIO, "błąd wejścia/wyjścia, errno 5"},
        {ENXIO, "brak urządzenia lub adresu, errno 6"},
        {ENODEV, "brak takiego urządzenia, errno 19"},
        {ECONNREFUSED, "połączenie odrzucone, errno 111"},
        {ECONNRESET, "połączenie zerwane przez drugą stronę, errno 104"},
        {ENETUNREACH, "sieć nieosiągalna, errno 101"},
        {EHOSTUNREACH, "host nieosiągalny, errno 113"},
        {ETIMEDOUT, "przekroczony czas połączenia, errno 110"},
        {EPIPE, "zerwany potok: druga strona zamknęła połączenie, errno 32"},
        {ENOSPC, "brak miejsca na urządzeniu, errno 28"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorText(c.error), c.text);
    }
}

// Every entry of the table: one per number, words of our own (not the
// system's English), short enough to leave the last error's 255 bytes to the
// port and the rest of the text.
TEST(SystemErrorText, TableHasOneEntryPerNumberAndItsOwnWords) {
    std::set<int> seen;
    for (const kestrane::SystemErrorWords &entry : kestrane::polishSystemErrors()) {
        SCOPED_TRACE(entry.error);
        EXPECT_TRUE(seen.insert(entry.error).second) << "twice in the table";
        const std::string words = entry.words;
        EXPECT_FALSE(words.empty());
        EXPECT_LE(words.size(), 60u);
        EXPECT_NE(words, std::strerror(entry.error));
        EXPECT_EQ(systemErrorText(entry.error), words + ", errno " + std::to_string(entry.error));
    }
    EXPECT_GE(seen.size(), 30u);
}

// A rare error keeps the system's text, in ASCII whatever locale the calling
// program set (a program's locale may be in another encoding than UTF-8).
TEST(SystemErrorText, RareErrorKeepsTheSystemsTextInTheCLocale) {
    const std::string expected = "Invalid cross-device link, errno " + std::to_string(EXDEV);
    EXPECT_EQ(systemErrorText(EXDEV), expected);
    for (const char *locale : {"pl_PL.UTF-8", "pl_PL.ISO-8859-2", "C.UTF-8", ""}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        SCOPED_TRACE(locale);
        EXPECT_EQ(systemErrorText(EXDEV), expected);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
