#include "ui/QuitRequest.h"

#include <QCoreApplication>

void postQuitRequest() {
    // exit() rather than quit(): quit() would hide every window at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
