#include "sequences/TextField.h"

#include "link/TextCodePage.h"

#include <QStringEncoder>

namespace text_field {

QByteArray encodeWindows1250(QStringView text) {
    QStringEncoder encoder(kTextCodePage);
    QByteArray bytes = encoder.encode(text);
    Q_ASSERT(encoder.isValid() && !encoder.hasError());
    return bytes;
}

} // namespace text_field
