// The texts with which the printer commands report to the operator.
#pragma once

#include <QString>

#include <cstdint>

namespace messages {

QString PortNotOpen();

// prefix + the result as an unsigned decimal + ".".
QString NumberedFailure(const QString &prefix, std::uint8_t result);
// "Wystąpił błąd nr <n>."
QString GeneralFailure(std::uint8_t result);
QString VatWriteFailure(std::uint8_t result);
QString VatReadFailure(std::uint8_t result);

QString VatWritten();
QString VatRead();

// Fixed failures of the receipts, without a number.
QString BlockReceiptNotBegun();
QString CorrectionReceiptNotBegun();
QString SaleLineFailed();

} // namespace messages
