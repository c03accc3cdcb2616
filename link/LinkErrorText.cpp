#include "link/LinkErrorText.h"

#include "protocol/printer_commands.h"

#include <QStringDecoder>

#include <cstring>

QString decodeLinkErrorText(const char *block) {
    if (!block) {
        return QString();
    }
    // The last byte counts as the terminator, so at most 255 characters.
    const std::size_t length = strnlen(block, kLinkErrorBlockSize - 1);
    static QStringDecoder windows1250(printer::kTextCodePage, QStringDecoder::Flag::Stateless);
    return windows1250.decode(QByteArrayView(block, static_cast<qsizetype>(length)));
}
