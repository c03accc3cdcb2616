// File names as the runner holds them, in UTF-8, and the paths it opens them
// by. On Windows a std::string path would go through the ANSI code page,
// which loses every letter outside it ("ślad" becomes "slad").
#pragma once

#include <filesystem>
#include <string>

namespace burnin {

// A name that is not UTF-8 keeps its bytes.
std::filesystem::path pathFromUtf8(const std::string &name);
// A path's name in UTF-8, for messages and the report.
std::string utf8Name(const std::filesystem::path &path);

} // namespace burnin
