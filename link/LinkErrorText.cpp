#include "link/LinkErrorText.h"

#include <QStringDecoder>

#include <cstring>

QString decodeLinkErrorText(const char *block) {
    if (!block) {
        return QString();
    }
    // The last byte counts as the terminator, so at most 255 characters.
    const std::size_t length = strnlen(block, kLinkErrorBlockSize - 1);
    static QStringDecoder windows1250("windows-1250", QStringDecoder::Flag::Stateless);
    return windows1250.decode(QByteArrayView(block, static_cast<qsizetype>(length)));
}
