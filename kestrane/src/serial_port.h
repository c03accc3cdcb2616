// The library's view of a serial line: open with a speed, write with a
// deadline, read with a deadline, drop stale input. The POSIX termios backend
// is serial_posix.cpp, the Win32 one serial_windows.cpp; a line over TCP is
// network_line.h.
#pragma once

#include "deadline.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kestrane {

enum class IoStatus { Ok, TimedOut, Failed };

struct IoResult {
    IoStatus status = IoStatus::Ok;
    std::size_t count = 0; // bytes moved
    int systemError = 0;   // errno (Windows: GetLastError()) when Failed
};

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Writes all of bytes, waiting for room on the line until deadline.
    // A deadline already past still writes what the line takes at once.
    virtual IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;

    // Reads what is there, at least one byte, waiting until deadline.
    // A deadline already past still takes bytes that have arrived.
    virtual IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) = 0;

    // Drops every byte received and not yet read. Returns the bytes it read
    // off the line to drop them (valid until the next call on the line), for
    // the exchange trace; bytes dropped unread are not among them.
    virtual std::span<const std::uint8_t> discardInput() = 0;

    // Drops every byte written and not yet sent, so that nothing of an
    // unfinished request goes out ahead of the next one (where the line can:
    // bytes handed to TCP cannot be taken back).
    virtual void discardOutput() = 0;
};

enum class OpenFailure {
    None,
    Missing,      // no such device
    NoPermission, // not allowed to open it
    NotTty,       // not a terminal device
    InUse,        // another program holds it
    OpenFailed,   // any other failure of open()
    SetupFailed,  // the line settings were refused
    BadAddress,   // a network line's name that is no usable address (see detail)
    Refused,      // the server refused the connection
    Unreachable,  // no way to the server, or no answer from it within the time-out
    // A serial device server (RFC 2217) that, while the open set its port:
    ServerRefusedComPort, // refused the COM-PORT-OPTION
    ServerDidNotAnswer,   // did not agree to it or acknowledge a setting in time
    ServerSetOtherValue,  // acknowledged a setting other than the one asked for
    ServerClosed,         // closed the connection (systemError: why, when known)
};

// With a server's failure: the setting it concerns (an RFC 2217 command: 1
// speed, 2 data bits, 3 parity, 4 stop bits; 0 the option itself), the value
// asked for and the value the server acknowledged.
struct ServerSetting {
    int command = 0;
    std::uint32_t asked = 0;
    std::uint32_t acknowledged = 0;
};

// Who may open a device that refused this process (POSIX owner, group and
// mode bits); known is false when the device cannot even be looked at.
struct DeviceAccess {
    bool known = false;
    std::string owner; // user name (its number when it has no name)
    std::string group; // group name (its number when it has no name)
    unsigned mode = 0; // the permission bits, e.g. 0660
    bool ownerIsRoot = false;
    bool processIsOwner = false;
    bool processInGroup = false; // the group is the process's or one of its supplementary groups
    // The user's account is a member of the group now (in the group database
    // or as its primary group); a process keeps the groups of its login.
    bool accountInGroup = false;
};

struct OpenResult {
    std::unique_ptr<SerialPort> port;
    OpenFailure failure = OpenFailure::None;
    int systemError = 0; // errno (Windows: GetLastError()) of the failure
    // With NoPermission: who may open the device, so that the text can say
    // what would let this user in.
    DeviceAccess access{};
    // With BadAddress: what is wrong with the name, in Polish (UTF-8).
    std::string detail{};
    ServerSetting serverSetting{};
};

// True when the backend can set this speed (in baud).
bool isSupportedSpeed(int baud);

// Opens the device at path exclusively, raw, 8 data bits, no parity, one stop
// bit, at baud, which must be a supported speed.
OpenResult openSerialPort(const std::string &path, int baud);

} // namespace kestrane
