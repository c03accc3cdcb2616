// What a request says while its port's line is lost and being opened again.
#pragma once

#include <string>
#include <string_view>

namespace kestrane {

// "Linia portu COM2 (/dev/pts/3) utracona, ponawiam połączenie: <why>", UTF-8:
// device is what the port stands for, why the failed reopen's own text. The
// whole fits the caller's block in Windows-1250: why is shortened first, and
// when the device's name alone leaves too little room, its start goes too.
// What is cut ends or begins with "…".
std::string lostLineText(int port, const std::string &device, std::string_view why);

} // namespace kestrane
