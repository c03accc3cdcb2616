/*
 * Converts in both directions by way of UTF-8, the form in which the cp1250 functions take and
 * return Unicode text.
 */
#include "session/TextCodePage.h"

#include "text/cp1250.h"

#include <string>
#include <string_view>

QByteArray windows1250Bytes(QStringView text) {
    return QByteArray::fromStdString(cp1250::fromUtf8(text.toString().toStdString()));
}

QString textFromWindows1250(QByteArrayView bytes) {
    const std::string_view windows1250(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return QString::fromStdString(cp1250::toUtf8(windows1250));
}
