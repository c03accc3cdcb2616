#include "sequences/TextField.h"

#include <QStringEncoder>

namespace text_field {

QByteArray encodeWindows1250(QStringView text) {
    QStringEncoder encoder("windows-1250");
    QByteArray bytes = encoder.encode(text);
    Q_ASSERT(encoder.isValid() && !encoder.hasError());
    return bytes;
}

} // namespace text_field
