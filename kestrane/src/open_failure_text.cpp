#include "open_failure_text.h"

#include "kestrane.h"
#include "system_error.h"

namespace kestrane {
namespace {

// hint: what the user can do about it, appended as it is.
OpenFailureReport withSystemError(std::int32_t number, const std::string &label, const char *reason,
                                  int error, const std::string &hint = {}) {
    return {number, "Port " + label + ": " + reason + " (" + systemErrorText(error) + ")" + hint};
}

// Where the port number's device is not the one meant (a USB adapter is not
// /dev/ttyS<n-1>): how to point the port at another device.
std::string otherDeviceHint(int port) {
    const std::string number = std::to_string(port);
#ifdef _WIN32
    const char *example = "\\\\.\\COM5";
#else
    const char *example = "/dev/ttyUSB0";
#endif
    return "; inne urządzenie jako COM" + number + ": zmienna KESTRANE_COM" + number +
           "=ścieżka (np. " + example + ")";
}

} // namespace

OpenFailureReport describeOpenFailure(const OpenResult &opened, int port,
                                      const std::string &label) {
    switch (opened.failure) {
    case OpenFailure::Missing:
        return withSystemError(KESTRANE_OPEN_MISSING, label, "urządzenie nie istnieje",
                               opened.systemError, otherDeviceHint(port));
    case OpenFailure::NoPermission: {
        // On Debian a serial port belongs to the group dialout: say which group
        // the user has to be a member of.
        std::string reason =
            "brak uprawnień do portu (" + systemErrorText(opened.systemError) + ")";
        if (!opened.deviceGroup.empty()) {
            reason += "; urządzenie należy do grupy " + opened.deviceGroup +
                      ", użytkownik musi być jej członkiem";
        }
        return {KESTRANE_OPEN_NO_PERMISSION, "Port " + label + ": " + reason};
    }
    case OpenFailure::NotTty:
        return withSystemError(KESTRANE_OPEN_NOT_TTY, label, "to nie jest port szeregowy",
                               opened.systemError, otherDeviceHint(port));
    case OpenFailure::InUse:
        return withSystemError(KESTRANE_OPEN_IN_USE, label, "port jest zajęty przez inny program",
                               opened.systemError);
    case OpenFailure::SetupFailed:
        return withSystemError(KESTRANE_OPEN_FAILED, label,
                               "nie można ustawić parametrów transmisji", opened.systemError);
    case OpenFailure::BadAddress:
        return {KESTRANE_OPEN_BAD_ADDRESS,
                "Port " + label + ": niepoprawny adres: " + opened.detail};
    case OpenFailure::Refused:
        return withSystemError(KESTRANE_OPEN_REFUSED, label, "serwer odmówił połączenia",
                               opened.systemError);
    case OpenFailure::Unreachable:
        return withSystemError(KESTRANE_OPEN_UNREACHABLE, label,
                               "serwer nieosiągalny lub nie odpowiada", opened.systemError);
    case OpenFailure::OpenFailed:
    case OpenFailure::None:
        break;
    }
    return withSystemError(KESTRANE_OPEN_FAILED, label, "nie można otworzyć portu",
                           opened.systemError);
}

} // namespace kestrane
