#include "DefaultControlPath.h"

#include <windows.h>

#include <array>

QString defaultControlPath() {
    // One pipe name per user, as printer-emulator.exe --control takes it.
    std::array<wchar_t, 257> name{};
    DWORD size = static_cast<DWORD>(name.size());
    const QString user = ::GetUserNameW(name.data(), &size) ? QString::fromWCharArray(name.data())
                                                            : QStringLiteral("user");
    return QStringLiteral("printer-emulator-%1").arg(user);
}
