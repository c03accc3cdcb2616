// The control protocol's words (control_channel/protocol.h) as the panel's
// strings: the commands it sends, the fields and events it reads.
#pragma once

#include <QString>
#include <string_view>

inline QString controlWord(std::string_view word) {
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}
