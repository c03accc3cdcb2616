/*
 * Builds the Polish sentences a command passes to the information box: failures that carry a
 * result number are put together by numberedFailure, the others are fixed literals.
 */
#include "session/Messages.h"

namespace messages {

QString portNotOpen() {
    return QStringLiteral("Nie zainicjowany port");
}

QString numberedFailure(const QString &prefix, std::uint8_t result) {
    // Nothing is put between prefix and number, so a prefix must end with its own blank: result 21
    // makes generalFailure return "Wystąpił błąd nr 21."
    return prefix + QString::number(static_cast<unsigned>(result)) + QLatin1Char('.');
}

QString generalFailure(std::uint8_t result) {
    return numberedFailure(QStringLiteral("Wystąpił błąd nr "), result);
}

QString vatWriteFailure(std::uint8_t result) {
    return numberedFailure(QStringLiteral("Podczas zapisu stawek VAT wystąpił błąd nr "), result);
}

QString vatReadFailure(std::uint8_t result) {
    return numberedFailure(QStringLiteral("Podczas odczytu stawek VAT wystąpił błąd nr "), result);
}

QString vatWritten() {
    return QStringLiteral("Wprowadzono stawki VAT.");
}

QString vatRead() {
    return QStringLiteral("Odczytano stawki VAT.");
}

QString blockReceiptNotBegun() {
    return QStringLiteral("Paragon nie może być wystawiony");
}

QString correctionReceiptNotBegun() {
    return QStringLiteral("Nie można wystawić paragonu");
}

QString saleLineFailed() {
    return QStringLiteral("Błędny wynik posłania sekwecji");
}

} // namespace messages
