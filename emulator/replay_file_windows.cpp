#include "replay_file.h"

#include "system_error_text.h"
#include "wide_text.h"

#include <windows.h>

#include <algorithm>

namespace emulator {
namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

std::unique_ptr<ReplayFile> ReplayFile::open(const std::string &path, std::string &error) {
    const std::wstring wide = wideFromUtf8(path);
    if (wide.empty()) {
        error = path + ": not a file name (not UTF-8)";
        return nullptr;
    }
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory too, so that it is refused
    // for what it is below rather than with "access denied". A pipe or a
    // device opens without waiting and is refused by its type.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": " + lastSystemErrorText();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + ": not a regular file (a trace is one)";
        ::CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<ReplayFile>(new ReplayFile(reinterpret_cast<std::intptr_t>(file)));
}

ReplayFile::~ReplayFile() {
    ::CloseHandle(handleOf(handle_));
}

long ReplayFile::read(char *buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handleOf(handle_), buffer, asked, &got, nullptr)) {
        return -1;
    }
    return static_cast<long>(got);
}

} // namespace emulator
