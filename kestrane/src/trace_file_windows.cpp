#include "trace_file.h"

#include "system_error.h"

#include <windows.h>

#include <vector>

namespace kestrane::trace_file {
namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;

} // namespace

Opened open() {
    Opened opened;
    // The process's own environment block in UTF-16: the C runtime's getenv
    // would give the path in the ANSI code page, which cannot hold every name.
    const DWORD size = ::GetEnvironmentVariableW(L"KESTRANE_TRACE", nullptr, 0);
    if (size <= 1) {
        return opened;
    }
    std::vector<wchar_t> path(size);
    const DWORD length = ::GetEnvironmentVariableW(L"KESTRANE_TRACE", path.data(), size);
    if (length == 0 || length >= size) {
        return opened;
    }
    opened.named = true;
    opened.name = utf8FromWide(path.data(), static_cast<int>(length));
    // FILE_APPEND_DATA alone: every write lands at the end of the file, also
    // when several processes trace into it; others may read it meanwhile.
    // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction is opened
    // itself, not followed, and refused below.
    const HANDLE file =
        ::CreateFileW(path.data(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        opened.error = systemOwnErrorText(static_cast<int>(::GetLastError()));
        return opened;
    }
    // Only a file on a disk: a pipe, a console or a device could block the
    // caller's writes.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
        opened.error = "not a regular file";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        opened.error = "a symbolic link, not followed";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        opened.error = "not a regular file";
    }
    if (!opened.error.empty()) {
        ::CloseHandle(file);
        return opened;
    }
    g_file = file;
    opened.ok = true;
    opened.empty = info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
    return opened;
}

bool append(std::string_view line, std::string &error) {
    std::size_t done = 0;
    while (done < line.size()) {
        DWORD written = 0;
        if (!::WriteFile(g_file, line.data() + done, static_cast<DWORD>(line.size() - done),
                         &written, nullptr)) {
            error = systemOwnErrorText(static_cast<int>(::GetLastError()));
            return false;
        }
        if (written == 0) {
            error = systemOwnErrorText(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

long processId() {
    return static_cast<long>(::GetCurrentProcessId());
}

std::string deviceNameUtf8(const std::string &device) {
    // The library opens devices with CreateFileA: their names are in the ANSI
    // code page.
    const int size = ::MultiByteToWideChar(CP_ACP, 0, device.data(),
                                           static_cast<int>(device.size()), nullptr, 0);
    if (size <= 0) {
        return device;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, device.data(), static_cast<int>(device.size()), wide.data(),
                          size);
    return utf8FromWide(wide.data(), size);
}

} // namespace kestrane::trace_file
