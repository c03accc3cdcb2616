// The texts with which the printer commands report to the operator.
#pragma once

#include <QString>

#include <cstdint>

namespace messages {

QString portNotOpen();

// prefix + the result as an unsigned decimal + ".".
QString numberedFailure(const QString &prefix, std::uint8_t result);
// "Wystąpił błąd nr <n>."
QString generalFailure(std::uint8_t result);
QString vatWriteFailure(std::uint8_t result);
QString vatReadFailure(std::uint8_t result);

QString vatWritten();
QString vatRead();

// Fixed failures of the receipts, without a number.
QString blockReceiptNotBegun();
QString correctionReceiptNotBegun();
QString saleLineFailed();

} // namespace messages
