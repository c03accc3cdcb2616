/*
 * Turns text into bytes of the printer's code page and tells the operator when that code page is
 * unavailable. The problem functions return a message, or an empty string when they found nothing;
 * NamesCanBeSent turns that into a box and a yes or no.
 */
#include "sequences/TextField.h"

#include "link/TextCodePage.h"
#include "sequences/FixedContents.h"
#include "ui/InformationBox.h"

#include <QStringEncoder>

namespace text_field {

QString CodePageProblem(const char *codePage) {
    if (!QStringEncoder(codePage).isValid()) {
        return QStringLiteral("Brak kodowania %1: nazwy nie mogą być wysłane do drukarki")
            .arg(QLatin1String(codePage));
    }
    return {};
}

QString PrinterCodePageProblem() {
    // A missing code page is reported first, since the encoder below would not be valid without
    // it.
    QString problem = CodePageProblem(kTextCodePage);
    if (!problem.isEmpty()) {
        return problem;
    }
    QStringEncoder encoder(kTextCodePage);
    for (const QStringView text : fixed_contents::kNames) {
        encoder.encode(text);
    }
    encoder.encode(fixed_contents::kItemName);
    encoder.encode(fixed_contents::kItemUnit);
    if (encoder.hasError()) {
        return QStringLiteral("Kodowanie %1 nie obejmuje wszystkich znaków nazw")
            .arg(QLatin1String(kTextCodePage));
    }
    return {};
}

bool NamesCanBeSent() {
    const QString problem = PrinterCodePageProblem();
    if (problem.isEmpty()) {
        return true;
    }
    // The problem texts carry no full stop; it is added here for the box.
    showInformation(problem + u'.');
    return false;
}

QByteArray encodeWindows1250(QStringView text) {
    QStringEncoder encoder(kTextCodePage);
    QByteArray bytes = encoder.encode(text);
    Q_ASSERT(encoder.isValid() && !encoder.hasError());
    return bytes;
}

} // namespace text_field
