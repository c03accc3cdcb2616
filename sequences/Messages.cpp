/*
 * Supplies the Polish texts shown to the user: fixed sentences, and failures that end in a result
 * number. The three numbered failures differ only in their prefix and share NumberedFailure.
 */
#include "sequences/Messages.h"

namespace messages {

QString PortNotOpen() {
    return QStringLiteral("Nie zainicjowany port");
}

QString NumberedFailure(const QString &prefix, std::uint8_t result) {
    // The prefix must bring its own trailing space, and the full stop is added here: result 7 in
    // GeneralFailure gives "Wystąpił błąd nr 7."
    return prefix + QString::number(static_cast<unsigned>(result)) + QLatin1Char('.');
}

QString GeneralFailure(std::uint8_t result) {
    return NumberedFailure(QStringLiteral("Wystąpił błąd nr "), result);
}

QString VatWriteFailure(std::uint8_t result) {
    return NumberedFailure(QStringLiteral("Podczas zapisu stawek VAT wystąpił błąd nr "), result);
}

QString VatReadFailure(std::uint8_t result) {
    return NumberedFailure(QStringLiteral("Podczas odczytu stawek VAT wystąpił błąd nr "), result);
}

QString VatWritten() {
    return QStringLiteral("Wprowadzono stawki VAT.");
}

QString VatRead() {
    return QStringLiteral("Odczytano stawki VAT.");
}

QString BlockReceiptNotBegun() {
    return QStringLiteral("Paragon nie może być wystawiony");
}

QString CorrectionReceiptNotBegun() {
    return QStringLiteral("Nie można wystawić paragonu");
}

QString SaleLineFailed() {
    return QStringLiteral("Błędny wynik posłania sekwecji");
}

} // namespace messages
