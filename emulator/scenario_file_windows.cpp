#include "scenario_file.h"

#include "replay_file.h"
#include "wide_text.h"

#include <windows.h>

namespace emulator {

// A regular file as a replay's trace is one; a link or junction (a reparse
// point) at the path is refused, not followed.
std::optional<std::string> readScenarioFile(const std::string &path, std::size_t maxBytes,
                                            std::string &error) {
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = path + ": a symbolic link (not followed)";
        return std::nullopt;
    }
    const auto file = ReplayFile::open(path, error);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const long got = file->read(buffer, sizeof buffer);
        if (got < 0) {
            error = path + ": cannot be read";
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > maxBytes) {
            error = path + ": longer than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
    }
}

} // namespace emulator
