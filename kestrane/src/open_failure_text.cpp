/*
 * Turns a failed open into a KESTRANE_OPEN_ number and a Polish sentence for the user.
 * describeOpenFailure picks both from opened.failure and passes the failures of an RFC 2217 server
 * on to describeServerFailure, which names the setting concerned from its command and value. Hints
 * on what the user can do go at the end, built from the port number or from the device's access
 * bits. The functions share no state that changes, so they can be called in any order.
 */
#include "open_failure_text.h"

#include "kestrane.h"
#include "system_error.h"
#include "text/polish_count.h"

#include <cstdio>

namespace kestrane {
namespace {

// A server that does not speak Telnet may pass the bytes on as they are.
constexpr const char *kRawSocketHint = "; serwer bez Telnetu: nazwa socket://";

// hint: what the user can do about it, appended as it is.
OpenFailureReport withSystemError(std::int32_t number, const std::string &label, const char *reason,
                                  int error, const std::string &hint = {}) {
    // The hint brings its own "; ", so an empty one leaves no trace.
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

// What would let this user open a device that refused it, from its owner,
// group and mode bits; empty where the bits are not what refused it.
std::string permissionHint(const DeviceAccess &access) {
    // Without known bits there is nothing to reason from. An owner is judged by the owner's bits
    // alone, so joining the group would change nothing.
    if (!access.known || access.processIsOwner) {
        return {};
    }
    constexpr unsigned kGroupReadWrite = 0060;
    // Both bits are needed: 0640 leaves only 0040 and does not pass.
    if ((access.mode & kGroupReadWrite) == kGroupReadWrite) {
        if (access.processInGroup) {
            return {}; // the group may, and so may this process: something else refused it
        }
        // On Debian a serial port is root:dialout 0660.
        if (access.accountInGroup) {
            // The account is listed in the group but this process does not carry it: a session
            // gets its groups at login, so the change reaches new sessions only.
            return "; urządzenie należy do grupy " + access.group +
                   ", a użytkownik jest już jej członkiem: zmiana działa dopiero po ponownym "
                   "zalogowaniu (wyloguj się i zaloguj)";
        }
        return "; urządzenie należy do grupy " + access.group +
               ", użytkownik musi być jej członkiem";
    }
    constexpr unsigned kOthersReadWrite = 0006;
    // The system judges a group member by the group's bits alone, so the bits for others count
    // only for a process outside the group. A member refused under 0606 therefore goes on to the
    // text below.
    if (!access.processInGroup && (access.mode & kOthersReadWrite) == kOthersReadWrite) {
        return {}; // everyone may: something else refused it
    }
    // Membership of the group would not help: only the owner's bits let anyone in.
    char mode[8];
    // The mask leaves at most three octal digits, so they fit in mode with the closing zero: 0600
    // reads "600".
    std::snprintf(mode, sizeof mode, "%03o", access.mode & 0777);
    constexpr unsigned kOwnerReadWrite = 0600;
    // Root gets past these bits, so when the owner lacks read or write, as with 0400, root is the
    // only one left to name.
    const bool ownerMay = (access.mode & kOwnerReadWrite) == kOwnerReadWrite;
    const std::string who = access.ownerIsRoot || !ownerMay
                                ? std::string("tylko root")
                                : "tylko właściciel " + access.owner + " lub root";
    return "; otworzyć je może " + who + " (" + access.owner + ":" + access.group + ", prawa " +
           mode +
           "); dostęp daje zwykle reguła udev, jak portom szeregowym: GROUP=\"dialout\", "
           "MODE=\"0660\"";
}

// ---- a serial device server (RFC 2217) -----------------------------------

constexpr polish::CountedNoun kDataBits{"bit danych", "bity danych", "bitów danych"};

// A setting as the text names it, in the accusative ("ustawił ...").
std::string settingValue(int command, std::uint32_t value) {
    // The command tells what value means: 1 speed, 2 data bits, 3 parity, 4 stop bits. For parity
    // and stop bits the value is a code, not a count: stop bits 3 is one and a half. A code
    // without a name is shown as it is, so parity 9 reads "parzystość o kodzie 9".
    const auto number = static_cast<std::int64_t>(value);
    switch (command) {
    case 1:
        return "prędkość " + std::to_string(value) + " bodów";
    case 2:
        return polish::countOf(number, kDataBits);
    case 3:
        switch (value) {
        case 1:
            return "brak parzystości";
        case 2:
            return "parzystość nieparzystą (odd)";
        case 3:
            return "parzystość parzystą (even)";
        case 4:
            return "parzystość mark";
        case 5:
            return "parzystość space";
        default:
            return "parzystość o kodzie " + std::to_string(value);
        }
    case 4:
        switch (value) {
        case 1:
            return "1 bit stopu";
        case 2:
            return "2 bity stopu";
        case 3:
            return "1,5 bitu stopu";
        default:
            return "bity stopu o kodzie " + std::to_string(value);
        }
    default:
        return "ustawienie " + std::to_string(command);
    }
}

// The same in the genitive ("nie potwierdził ...", "zamiast ...").
std::string settingValueGenitive(int command, std::uint32_t value) {
    switch (command) {
    case 1:
        return "prędkości " + std::to_string(value) + " bodów";
    case 2:
        // In the genitive the last two plural forms are the same, so the noun stands twice.
        return polish::countOf(static_cast<std::int64_t>(value),
                               {"bitu danych", "bitów danych", "bitów danych"});
    case 3:
        return value == 1 ? "braku parzystości" : settingValue(command, value);
    case 4:
        return value == 1 ? "1 bitu stopu" : settingValue(command, value);
    default:
        return settingValue(command, value);
    }
}

// opened.failure is one of the server's.
OpenFailureReport describeServerFailure(const OpenResult &opened, const std::string &label) {
    const std::string server = "Port " + label + ": serwer RFC 2217 ";
    const ServerSetting &setting = opened.serverSetting;
    switch (opened.failure) {
    case OpenFailure::ServerRefusedComPort:
        return OpenFailureReport{KESTRANE_OPEN_FAILED,
                                 server + "odmówił sterowania portem (opcja COM-PORT-OPTION)" +
                                     kRawSocketHint};
    case OpenFailure::ServerDidNotAnswer:
        if (setting.command == 0) {
            return OpenFailureReport{KESTRANE_OPEN_FAILED,
                                     server +
                                         "nie odpowiedział na opcję COM-PORT-OPTION w czasie "
                                         "otwarcia" +
                                         kRawSocketHint};
        }
        return OpenFailureReport{KESTRANE_OPEN_FAILED,
                                 server + "nie potwierdził w czasie otwarcia " +
                                     settingValueGenitive(setting.command, setting.asked)};
    case OpenFailure::ServerSetOtherValue:
        // For command 1, with 9600 asked and 4800 acknowledged, this reads "ustawił prędkość 4800
        // bodów zamiast prędkości 9600 bodów".
        return OpenFailureReport{
            KESTRANE_OPEN_FAILED,
            server + "ustawił " + settingValue(setting.command, setting.acknowledged) +
                " zamiast " + settingValueGenitive(setting.command, setting.asked)};
    case OpenFailure::ServerClosed: {
        std::string text = server + "zamknął połączenie podczas ustawiania portu";
        // With 0 there is no system error to explain the close, so the brackets are left out.
        if (opened.systemError != 0) {
            text += " (" + systemErrorText(opened.systemError) + ")";
        }
        return OpenFailureReport{KESTRANE_OPEN_FAILED, text};
    }
    default:
        break;
    }
    return {KESTRANE_OPEN_FAILED, server + "nie ustawił portu"};
}

} // namespace

// label names the port in the text; port only completes the variable's name in the device hint.
// Meant for a failed open: None would get the general failure text too.
OpenFailureReport describeOpenFailure(const OpenResult &opened, int port, const std::string &label,
                                      OpenAttempt attempt) {
    // Only a first attempt suggests another device; on any other the hint is empty and
    // withSystemError adds nothing.
    const std::string deviceHint = attempt == OpenAttempt::First ? otherDeviceHint(port) : "";
    switch (opened.failure) {
    case OpenFailure::Missing:
        return withSystemError(KESTRANE_OPEN_MISSING, label, "urządzenie nie istnieje",
                               opened.systemError, deviceHint);
    case OpenFailure::NoPermission:
        return {KESTRANE_OPEN_NO_PERMISSION, "Port " + label + ": brak uprawnień do portu (" +
                                                 systemErrorText(opened.systemError) + ")" +
                                                 permissionHint(opened.access)};
    case OpenFailure::NotTty:
        return withSystemError(KESTRANE_OPEN_NOT_TTY, label, "to nie jest port szeregowy",
                               opened.systemError, deviceHint);
    case OpenFailure::InUse:
        return withSystemError(KESTRANE_OPEN_IN_USE, label, "port jest zajęty przez inny program",
                               opened.systemError);
    case OpenFailure::SetupFailed:
        return withSystemError(KESTRANE_OPEN_FAILED, label,
                               "nie można ustawić parametrów transmisji", opened.systemError);
    // The reason comes as text, which openLine copies from the address parser, not as a system
    // error number.
    case OpenFailure::BadAddress:
        return {KESTRANE_OPEN_BAD_ADDRESS,
                "Port " + label + ": niepoprawny adres: " + opened.detail};
    case OpenFailure::Refused:
        return withSystemError(KESTRANE_OPEN_REFUSED, label, "serwer odmówił połączenia",
                               opened.systemError);
    case OpenFailure::Unreachable:
        return withSystemError(KESTRANE_OPEN_UNREACHABLE, label,
                               "serwer nieosiągalny lub nie odpowiada", opened.systemError);
    case OpenFailure::ServerRefusedComPort:
    case OpenFailure::ServerDidNotAnswer:
    case OpenFailure::ServerSetOtherValue:
    case OpenFailure::ServerClosed:
        return describeServerFailure(opened, label);
    // There is no default label, so a compiler that warns about switches can point at a failure
    // added without a case; it would get the general text below.
    case OpenFailure::OpenFailed:
    case OpenFailure::None:
        break;
    }
    return withSystemError(KESTRANE_OPEN_FAILED, label, "nie można otworzyć portu",
                           opened.systemError);
}

} // namespace kestrane
