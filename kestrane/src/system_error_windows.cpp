// Windows error codes in the library's texts. The system's own texts come in
// UTF-16 in the user's language (English on most machines that serve a bench,
// and under Wine): the common ones get Polish words of our own, the rest keep
// the system's text. The library keeps its texts in UTF-8 until IsError hands
// them out in Windows-1250.
#include "system_error.h"

// winsock2.h before windows.h, which would bring in the older winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <array>

namespace kestrane {
namespace {

// Win32 and Winsock codes share one table: the WSAE numbers start at 10000, above the Win32 codes
// listed here, so the two ranges do not collide. A number must stand here once, since the lookup
// stops at its first match, but different numbers may share words, as the two out-of-memory codes
// do. The words carry no closing full stop because the number is appended to them.
constexpr std::array kPolish = {
    SystemErrorWords{ERROR_INVALID_FUNCTION, "niepoprawna funkcja dla urządzenia"},
    SystemErrorWords{ERROR_FILE_NOT_FOUND, "nie znaleziono pliku"},
    SystemErrorWords{ERROR_PATH_NOT_FOUND, "nie znaleziono ścieżki"},
    SystemErrorWords{ERROR_TOO_MANY_OPEN_FILES, "za dużo otwartych plików"},
    SystemErrorWords{ERROR_ACCESS_DENIED, "odmowa dostępu"},
    SystemErrorWords{ERROR_INVALID_HANDLE, "niepoprawny uchwyt"},
    SystemErrorWords{ERROR_NOT_ENOUGH_MEMORY, "brak pamięci"},
    SystemErrorWords{ERROR_OUTOFMEMORY, "brak pamięci"},
    SystemErrorWords{ERROR_WRITE_PROTECT, "nośnik chroniony przed zapisem"},
    SystemErrorWords{ERROR_BAD_UNIT, "nie można znaleźć urządzenia"},
    SystemErrorWords{ERROR_NOT_READY, "urządzenie nie jest gotowe"},
    SystemErrorWords{ERROR_BAD_COMMAND, "urządzenie nie rozpoznaje polecenia"},
    SystemErrorWords{ERROR_WRITE_FAULT, "błąd zapisu na urządzeniu"},
    SystemErrorWords{ERROR_READ_FAULT, "błąd odczytu z urządzenia"},
    SystemErrorWords{ERROR_GEN_FAILURE, "urządzenie nie działa"},
    SystemErrorWords{ERROR_SHARING_VIOLATION, "port lub plik używany przez inny program"},
    SystemErrorWords{ERROR_LOCK_VIOLATION, "plik zablokowany przez inny program"},
    SystemErrorWords{ERROR_HANDLE_DISK_FULL, "brak miejsca na dysku"},
    SystemErrorWords{ERROR_NOT_SUPPORTED, "żądanie nieobsługiwane"},
    SystemErrorWords{ERROR_DEV_NOT_EXIST, "urządzenie nie istnieje"},
    SystemErrorWords{ERROR_INVALID_PARAMETER, "niepoprawny parametr"},
    SystemErrorWords{ERROR_BROKEN_PIPE, "zerwany potok: druga strona zamknęła połączenie"},
    SystemErrorWords{ERROR_DISK_FULL, "brak miejsca na dysku"},
    SystemErrorWords{ERROR_SEM_TIMEOUT, "przekroczony czas oczekiwania"},
    SystemErrorWords{ERROR_INVALID_NAME, "niepoprawna nazwa pliku"},
    SystemErrorWords{ERROR_FILENAME_EXCED_RANGE, "za długa nazwa pliku"},
    SystemErrorWords{ERROR_OPERATION_ABORTED, "operacja przerwana"},
    SystemErrorWords{ERROR_IO_DEVICE, "błąd wejścia/wyjścia urządzenia"},
    SystemErrorWords{ERROR_DEVICE_NOT_CONNECTED, "urządzenie nie jest podłączone"},
    SystemErrorWords{ERROR_DEVICE_REMOVED, "urządzenie zostało odłączone"},
    SystemErrorWords{WSAEINTR, "przerwane wywołanie"},
    SystemErrorWords{WSAEACCES, "odmowa dostępu"},
    SystemErrorWords{WSAEINVAL, "niepoprawny argument"},
    SystemErrorWords{WSAEWOULDBLOCK, "zasób chwilowo niedostępny"},
    SystemErrorWords{WSAEAFNOSUPPORT, "nieobsługiwana rodzina adresów"},
    SystemErrorWords{WSAEADDRINUSE, "adres jest już używany"},
    SystemErrorWords{WSAEADDRNOTAVAIL, "adres niedostępny"},
    SystemErrorWords{WSAENETDOWN, "sieć nie działa"},
    SystemErrorWords{WSAENETUNREACH, "sieć nieosiągalna"},
    SystemErrorWords{WSAENETRESET, "połączenie zerwane przez sieć"},
    SystemErrorWords{WSAECONNABORTED, "połączenie przerwane"},
    SystemErrorWords{WSAECONNRESET, "połączenie zerwane przez drugą stronę"},
    SystemErrorWords{WSAENOBUFS, "brak miejsca w buforach"},
    SystemErrorWords{WSAENOTCONN, "brak połączenia"},
    SystemErrorWords{WSAESHUTDOWN, "połączenie zamknięte"},
    SystemErrorWords{WSAETIMEDOUT, "przekroczony czas połączenia"},
    SystemErrorWords{WSAECONNREFUSED, "połączenie odrzucone"},
    SystemErrorWords{WSAEHOSTDOWN, "host nie działa"},
    SystemErrorWords{WSAEHOSTUNREACH, "host nieosiągalny"},
    SystemErrorWords{WSANOTINITIALISED, "Winsock nie został uruchomiony"},
};

} // namespace

// Converts in two passes: the first call, given no output buffer, just measures, and the second
// fills a string of that size. Passing an explicit length keeps a terminating zero out of the
// count, so the result holds text alone.
std::string utf8FromWide(const wchar_t *text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    // Zero is how the call reports failure, and a length of 0 counts as one, so an empty input
    // ends here too. The test also keeps the cast below from seeing a negative size.
    if (size <= 0) {
        return {};
    }
    // The size is in bytes, not in UTF-16 units: "błąd" is 4 units but 6 bytes, as ł and ą take
    // two each.
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// The span points into an array with static storage, so callers may keep it for the life of the
// program.
std::span<const SystemErrorWords> polishSystemErrors() {
    return kPolish;
}

namespace {

// The system's text, empty when it has none.
std::string formattedMessage(int error) {
    // Stays null when no message is found, and LocalFree accepts null, so the release below needs
    // no condition.
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS is needed because no
    // arguments are passed: a message containing %1 would otherwise look for one. MAX_WIDTH_MASK
    // drops the line breaks the system put in to wrap the text.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = utf8FromWide(buffer, static_cast<int>(length));
    }
    ::LocalFree(buffer);
    // The system's texts end in a full stop and blanks; the library's texts go
    // on right after the description.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                             text.back() == '.')) {
        // Cutting single bytes cannot split a UTF-8 character, whose multi-byte sequences contain
        // no ASCII values. "Access is denied. " loses the blank, then the stop. A text of nothing
        // but such characters ends up empty and is treated by the callers as missing.
        text.pop_back();
    }
    return text;
}

} // namespace

// The number appears just in the fallback; a caller that wants it beside the system's text must
// add it.
std::string systemOwnErrorText(int error) {
    const std::string text = formattedMessage(error);
    return text.empty() ? "system error " + std::to_string(error) : text;
}

// The code comes in as an argument and must be fetched before this call, because the system calls
// made underneath can change the thread's last error.
std::string systemErrorText(int error) {
    const auto found =
        std::find_if(kPolish.begin(), kPolish.end(),
                     [error](const SystemErrorWords &e) { return e.error == error; });
    // The system is asked only for codes the table lacks, so a known code costs no allocation by
    // FormatMessageW.
    const std::string words = found != kPolish.end() ? found->words : formattedMessage(error);
    // Without this case an unknown code would give a text that begins with the comma.
    if (words.empty()) {
        return "błąd systemu " + std::to_string(error);
    }
    return words + ", błąd " + std::to_string(error);
}

} // namespace kestrane
