#include "sequences/TextField.h"

#include "protocol/printer_commands.h"

#include <QStringEncoder>

namespace text_field {

QByteArray encodeWindows1250(QStringView text) {
    QStringEncoder encoder(printer::kTextCodePage);
    QByteArray bytes = encoder.encode(text);
    Q_ASSERT(encoder.isValid() && !encoder.hasError());
    return bytes;
}

} // namespace text_field
