// errno values in the library's texts. The system's own texts (strerror) are
// English, or in the language of whatever locale the calling program chose,
// in that locale's encoding: the common ones get Polish words of our own, and
// the rest are taken in the C locale, which is ASCII whatever the program set.
#include "system_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <locale.h>

namespace kestrane {
namespace {

constexpr std::array kPolish = {
    SystemErrorWords{EPERM, "operacja niedozwolona"},
    SystemErrorWords{ENOENT, "brak pliku lub katalogu"},
    SystemErrorWords{EINTR, "przerwane wywołanie systemowe"},
    SystemErrorWords{EIO, "błąd wejścia/wyjścia"},
    SystemErrorWords{ENXIO, "brak urządzenia lub adresu"},
    SystemErrorWords{EBADF, "niepoprawny deskryptor pliku"},
    SystemErrorWords{EAGAIN, "zasób chwilowo niedostępny"},
    SystemErrorWords{ENOMEM, "brak pamięci"},
    SystemErrorWords{EACCES, "odmowa dostępu"},
    SystemErrorWords{EBUSY, "urządzenie lub zasób zajęty"},
    SystemErrorWords{EEXIST, "plik już istnieje"},
    SystemErrorWords{ENODEV, "brak takiego urządzenia"},
    SystemErrorWords{ENOTDIR, "składnik ścieżki nie jest katalogiem"},
    SystemErrorWords{EISDIR, "to jest katalog"},
    SystemErrorWords{EINVAL, "niepoprawny argument"},
    SystemErrorWords{ENFILE, "za dużo otwartych plików w systemie"},
    SystemErrorWords{EMFILE, "za dużo otwartych plików"},
    SystemErrorWords{ENOTTY, "urządzenie nie jest terminalem"},
    SystemErrorWords{EFBIG, "plik za duży"},
    SystemErrorWords{ENOSPC, "brak miejsca na urządzeniu"},
    SystemErrorWords{EROFS, "system plików tylko do odczytu"},
    SystemErrorWords{EPIPE, "zerwany potok: druga strona zamknęła połączenie"},
    SystemErrorWords{ENAMETOOLONG, "za długa nazwa pliku"},
    SystemErrorWords{ELOOP, "za dużo dowiązań symbolicznych"},
    SystemErrorWords{EAFNOSUPPORT, "nieobsługiwana rodzina adresów"},
    SystemErrorWords{EADDRINUSE, "adres jest już używany"},
    SystemErrorWords{EADDRNOTAVAIL, "adres niedostępny"},
    SystemErrorWords{ENETDOWN, "sieć nie działa"},
    SystemErrorWords{ENETUNREACH, "sieć nieosiągalna"},
    SystemErrorWords{ECONNABORTED, "połączenie przerwane"},
    SystemErrorWords{ECONNRESET, "połączenie zerwane przez drugą stronę"},
    SystemErrorWords{ENOBUFS, "brak miejsca w buforach"},
    SystemErrorWords{ENOTCONN, "brak połączenia"},
    SystemErrorWords{ETIMEDOUT, "przekroczony czas połączenia"},
    SystemErrorWords{ECONNREFUSED, "połączenie odrzucone"},
    SystemErrorWords{EHOSTDOWN, "host nie działa"},
    SystemErrorWords{EHOSTUNREACH, "host nieosiągalny"},
};

// The system's text in the C locale (ASCII), whatever locale the program set.
std::string englishText(int error) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (cLocale == locale_t{}) {
        return "błąd systemu";
    }
    return ::strerror_l(error, cLocale);
}

} // namespace

std::span<const SystemErrorWords> polishSystemErrors() {
    return kPolish;
}

std::string systemErrorText(int error) {
    const auto found =
        std::find_if(kPolish.begin(), kPolish.end(),
                     [error](const SystemErrorWords &e) { return e.error == error; });
    const std::string words = found != kPolish.end() ? found->words : englishText(error);
    return words + ", errno " + std::to_string(error);
}

std::string systemOwnErrorText(int error) {
    return std::strerror(error);
}

} // namespace kestrane
