// The code page of every text the bench exchanges with the printer-link
// library: the names it writes into parameter blocks and the error texts it
// reads back. Windows-1250 through the one table the library and the emulator
// use as well (text/cp1250.h), so that all three agree byte for byte.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text's Windows-1250 bytes, one per character; a character the code page
// lacks becomes cp1250::kUnmappable.
QByteArray windows1250Bytes(QStringView text);

// The text of Windows-1250 bytes; a byte the code page leaves undefined
// becomes U+FFFD.
QString textFromWindows1250(QByteArrayView bytes);
