/*
 * Gives the default socket path on POSIX; an XDG_RUNTIME_DIR set to nothing counts as unset, so
 * the uid-named path in /tmp is used.
 */
#include "DefaultControlPath.h"

#include <QDir>
#include <unistd.h>

QString defaultControlPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QDir(runtime).filePath(QStringLiteral("printer-emulator.control"));
    }
    return QStringLiteral("/tmp/printer-emulator-%1.control").arg(::getuid());
}
