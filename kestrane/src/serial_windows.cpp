// Win32 backend of the serial line: a COM port opened without sharing, 8N1
// with no flow control, and reads and writes bounded by COMMTIMEOUTS set from
// the deadline before each call.
//
// Waiting for the first byte of a read uses a total time-out alone (interval
// and multiplier 0): a read of one byte returns as soon as it arrives, and the
// time-out is exact to the millisecond. All-zero read or write time-outs mean
// "wait forever" to Windows, so no time-out set here is ever 0.
#include "serial_port.h"

#include "line_speeds/windows_speeds.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace kestrane {
namespace {

// Longest single wait for the first byte. Between two waits the line's state
// is checked, so that a device that vanished during a long time-out is noticed
// within this time: Wine, for one, keeps answering reads of a hung-up line
// with "no bytes" until the whole time-out has passed.
constexpr DWORD kLongestWaitMs = 200;

// Milliseconds left until deadline, as the COM port time-outs take them.
DWORD timeoutUntil(Clock::time_point deadline) {
    return static_cast<DWORD>(millisecondsUntil(deadline));
}

int lastSystemError() {
    return static_cast<int>(::GetLastError());
}

bool sameTimeouts(const COMMTIMEOUTS &a, const COMMTIMEOUTS &b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

class WindowsSerialPort final : public SerialPort {
  public:
    explicit WindowsSerialPort(HANDLE handle) : handle_(handle) {}
    ~WindowsSerialPort() override {
        // Unsent bytes would make CloseHandle wait for them on a real line.
        ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
        ::CloseHandle(handle_);
    }
    WindowsSerialPort(const WindowsSerialPort &) = delete;
    WindowsSerialPort &operator=(const WindowsSerialPort &) = delete;

    // Sets the time-outs of the next ReadFile and WriteFile; a call to the
    // driver only when they change.
    bool setTimeouts(DWORD readMs, DWORD writeMs) {
        COMMTIMEOUTS wanted{};
        wanted.ReadTotalTimeoutConstant = std::max<DWORD>(readMs, 1);
        wanted.WriteTotalTimeoutConstant = std::max<DWORD>(writeMs, 1);
        if (timeoutsSet_ && sameTimeouts(wanted, timeouts_)) {
            return true;
        }
        if (!::SetCommTimeouts(handle_, &wanted)) {
            return false;
        }
        timeouts_ = wanted;
        timeoutsSet_ = true;
        return true;
    }

    IoResult writeAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A deadline already past still gives the driver 1 ms to take bytes.
            if (!setTimeouts(timeouts_.ReadTotalTimeoutConstant, timeoutUntil(deadline))) {
                return {IoStatus::Failed, done, lastSystemError()};
            }
            DWORD written = 0;
            const BOOL ok = ::WriteFile(handle_, bytes.data() + done,
                                        static_cast<DWORD>(bytes.size() - done), &written, nullptr);
            done += written;
            if (!ok) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_SEM_TIMEOUT || error == ERROR_TIMEOUT) {
                    return {IoStatus::TimedOut, done, 0};
                }
                return {IoStatus::Failed, done, static_cast<int>(error)};
            }
            if (done < bytes.size() && Clock::now() >= deadline) {
                return {IoStatus::TimedOut, done, 0};
            }
        }
        return {IoStatus::Ok, done, 0};
    }

    IoResult readSome(std::span<std::uint8_t> into, Clock::time_point deadline) override {
        for (;;) {
            const DWORD left = timeoutUntil(deadline);
            DWORD waiting = 0;
            if (left == 0) {
                // Past the deadline only bytes that have arrived are taken.
                if (!bytesWaiting(waiting)) {
                    return {IoStatus::Failed, 0, lastSystemError()};
                }
                if (waiting == 0) {
                    return {IoStatus::TimedOut, 0, 0};
                }
                return readWaiting(into, waiting);
            }
            if (!setTimeouts(std::min(left, kLongestWaitMs), timeouts_.WriteTotalTimeoutConstant)) {
                return {IoStatus::Failed, 0, lastSystemError()};
            }
            // One byte a call: on a serial line bytes arrive one by one, and
            // asking the driver first what else is there costs a call per byte.
            DWORD got = 0;
            if (!::ReadFile(handle_, into.data(), 1, &got, nullptr)) {
                return {IoStatus::Failed, 0, lastSystemError()};
            }
            if (got > 0) {
                return {IoStatus::Ok, got, 0};
            }
            // Nothing came within this wait: check that the line is still there.
            if (!bytesWaiting(waiting)) {
                return {IoStatus::Failed, 0, lastSystemError()};
            }
        }
    }

    std::span<const std::uint8_t> discardInput() override {
        ::PurgeComm(handle_, PURGE_RXCLEAR);
        return {};
    }
    void discardOutput() override { ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR); }

  private:
    // Bytes received and not yet read. Fails when the line is gone.
    bool bytesWaiting(DWORD &count) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(handle_, &errors, &status)) {
            return false;
        }
        count = status.cbInQue;
        return true;
    }

    // Reads bytes known to be there: ReadFile returns at once.
    IoResult readWaiting(std::span<std::uint8_t> into, DWORD waiting) {
        const DWORD wanted = std::min<DWORD>(waiting, static_cast<DWORD>(into.size()));
        DWORD got = 0;
        if (!::ReadFile(handle_, into.data(), wanted, &got, nullptr)) {
            return {IoStatus::Failed, 0, lastSystemError()};
        }
        return {IoStatus::Ok, got, 0};
    }

    HANDLE handle_;
    COMMTIMEOUTS timeouts_{};
    bool timeoutsSet_ = false;
};

OpenFailure classifyOpenError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
        return OpenFailure::Missing;
    // Windows refuses a COM port that another program holds with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return OpenFailure::InUse;
    default:
        return OpenFailure::OpenFailed;
    }
}

OpenResult failWith(HANDLE handle, OpenFailure failure, int error) {
    ::CloseHandle(handle);
    return {nullptr, failure, error};
}

} // namespace

bool isSupportedSpeed(int baud) {
    return windows_line_speeds::has(baud);
}

OpenResult openSerialPort(const std::string &path, int baud) {
    if (!isSupportedSpeed(baud)) {
        return {nullptr, OpenFailure::SetupFailed, ERROR_INVALID_PARAMETER};
    }

    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return {nullptr, classifyOpenError(error), static_cast<int>(error)};
    }

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Only a communications device has a line state to read.
    if (!::GetCommState(handle, &dcb)) {
        return failWith(handle, OpenFailure::NotTty, lastSystemError());
    }

    ::SetupComm(handle, 4096, 4096); // a wish to the driver; the defaults serve too
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle, &dcb)) {
        return failWith(handle, OpenFailure::SetupFailed, lastSystemError());
    }

    // A driver may take a speed it cannot run and run another: read it back.
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!::GetCommState(handle, &applied)) {
        return failWith(handle, OpenFailure::SetupFailed, lastSystemError());
    }
    if (applied.BaudRate != dcb.BaudRate || applied.ByteSize != 8 || applied.Parity != NOPARITY ||
        applied.StopBits != ONESTOPBIT) {
        return failWith(handle, OpenFailure::SetupFailed, ERROR_INVALID_PARAMETER);
    }

    auto port = std::make_unique<WindowsSerialPort>(handle);
    if (!port->setTimeouts(kLongestWaitMs, 1000)) {
        const int error = lastSystemError();
        port.reset();
        return {nullptr, OpenFailure::SetupFailed, error};
    }
    ::PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    return {std::move(port), OpenFailure::None, 0};
}

} // namespace kestrane
