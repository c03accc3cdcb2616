#include "lost_line_text.h"

#include "last_error.h"
#include "text/cp1250.h"

#include <algorithm>

namespace kestrane {
namespace {

// One byte a character in Windows-1250: the measures below are characters.
constexpr std::size_t kRoom = kMaxLastErrorLength;
// Enough of why to tell the reasons apart ("urządzenie nie istnieje (No such…").
constexpr std::size_t kShortestWhy = 40;
constexpr char kEllipsis = '\x85'; // "…"

std::string keepStart(std::string text, std::size_t length) {
    if (text.size() > length) {
        text.resize(length - 1);
        text += kEllipsis;
    }
    return text;
}

// The end of a path names the device; its start is what may go.
std::string keepEnd(std::string text, std::size_t length) {
    if (text.size() > length) {
        text = kEllipsis + text.substr(text.size() - (length - 1));
    }
    return text;
}

} // namespace

std::string lostLineText(int port, const std::string &device, std::string_view why) {
    const std::string before = cp1250::fromUtf8("Linia portu COM" + std::to_string(port) + " (");
    const std::string after = cp1250::fromUtf8(") utracona, ponawiam połączenie: ");
    std::string name = cp1250::fromUtf8(device);
    std::string reason = cp1250::fromUtf8(why);
    const std::size_t fixed = before.size() + after.size();
    const std::size_t leastReason = std::min(reason.size(), kShortestWhy);
    name = keepEnd(std::move(name), kRoom - fixed - leastReason);
    reason = keepStart(std::move(reason), kRoom - fixed - name.size());
    return cp1250::toUtf8(before + name + after + reason);
}

} // namespace kestrane
