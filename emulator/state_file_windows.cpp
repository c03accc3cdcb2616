#include "state_file.h"

#include "system_error_text.h"
#include "wide_text.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

namespace emulator {
namespace {

// The SID a token gives for what (TokenUser or TokenOwner), or nothing.
std::vector<std::uint8_t> tokenSid(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<std::uint8_t> info(size);
    if (size == 0 || !::GetTokenInformation(token, what, info.data(), size, &size)) {
        return {};
    }
    const PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER *>(info.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER *>(info.data())->Owner;
    std::vector<std::uint8_t> copy(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

// Whether the file's owner is the user this process runs as, or the owner
// its new files get (an elevated administrator's go to the Administrators
// group).
bool ownedByUs(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
            std::vector<std::uint8_t> sid = tokenSid(token, what);
            ours = ours || (!sid.empty() && ::EqualSid(owner, sid.data()));
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return ours;
}

} // namespace

StateRead readStateFile(const std::string &path, std::size_t limit, std::string &text,
                        std::string &error) {
    const std::wstring wide = wideFromUtf8(path);
    if (wide.empty()) {
        error = path + ": not a file name (not UTF-8)";
        return StateRead::Refused;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is refused
    // below rather than followed; FILE_FLAG_BACKUP_SEMANTICS opens a
    // directory, refused for what it is.
    const HANDLE file = ::CreateFileW(
        wide.c_str(), GENERIC_READ | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return StateRead::Missing;
        }
        error = path + ": " + systemErrorText(static_cast<int>(code));
        return StateRead::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    StateRead result = StateRead::Refused;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + ": not a regular file (a state is one)";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = path + ": a symbolic link (not followed; a state is a file)";
    } else if (!ownedByUs(file)) {
        error = path + ": a file of another user; not taken";
    } else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit) {
        error = path + ": longer than " + std::to_string(limit) +
                " bytes, more than the emulator writes";
    } else {
        text.assign(info.nFileSizeLow, '\0');
        DWORD got = 0;
        if (text.empty() ||
            ::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
            text.resize(got);
            result = StateRead::Read;
        } else {
            error = path + ": " + lastSystemErrorText();
        }
    }
    ::CloseHandle(file);
    return result;
}

bool replaceStateFile(const std::string &path, const std::string &text, std::string &error) {
    const std::wstring wide = wideFromUtf8(path);
    if (wide.empty()) {
        error = path + ": not a file name (not UTF-8)";
        return false;
    }
    const std::wstring temporary = wide + L".new";
    // CREATE_ALWAYS on a name of our own beside it; a stale one from a killed
    // run is overwritten.
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot make a file beside it: " + lastSystemErrorText();
        return false;
    }
    DWORD wrote = 0;
    bool written =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
        wrote == text.size() && ::FlushFileBuffers(file);
    if (!written) {
        error = path + ": cannot write the file beside it: " + lastSystemErrorText();
    }
    ::CloseHandle(file);
    // MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
    if (written && !::MoveFileExW(temporary.c_str(), wide.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = path + ": cannot replace it: " + lastSystemErrorText();
        written = false;
    }
    if (!written) {
        ::DeleteFileW(temporary.c_str());
    }
    return written;
}

} // namespace emulator
