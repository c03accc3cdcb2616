#include "utf8_path.h"

namespace burnin {

std::filesystem::path pathFromUtf8(const std::string &name) {
    try {
        return std::filesystem::path(std::u8string(name.begin(), name.end()));
    } catch (const std::filesystem::filesystem_error &) {
        // Not UTF-8 (Windows converts it to UTF-16): the bytes as they are.
        return std::filesystem::path(name);
    }
}

std::string utf8Name(const std::filesystem::path &path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace burnin
