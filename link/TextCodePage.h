// The code page of every text the bench exchanges with the printer-link
// library: the names it writes into parameter blocks and the error texts it
// reads back. Named as Qt's text codecs know it.
#pragma once

inline constexpr char kTextCodePage[] = "windows-1250";
