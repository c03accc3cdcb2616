#include "app/PlatformStartCheck.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace parag_app {
namespace {

// The handler in force before the check, which still writes every message.
QtMessageHandler previousHandler = nullptr;

void exitOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    // Qt's text first (it names the plugin and those there are), as a
    // critical message: a fatal one would be its handler's to end the program.
    previousHandler(QtCriticalMsg, context, message);
    const QByteArray platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                    ? QByteArray("xcb")
                                    : qgetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "parag: the window cannot be shown: the Qt platform \"%s\" could not be "
                 "started.\n"
                 "parag: on X11, DISPLAY must name a display this user may use (now: %s); "
                 "without a display, run it with QT_QPA_PLATFORM=offscreen.\n",
                 platform.constData(),
                 qEnvironmentVariableIsEmpty("DISPLAY") ? "not set"
                                                        : qgetenv("DISPLAY").constData());
    std::fflush(stderr);
    // Nothing is open yet: no port, no window. _Exit leaves the half-built
    // application object alone rather than run destructors around it.
    std::_Exit(kNoPlatformStatus);
}

} // namespace

PlatformStartCheck::PlatformStartCheck() {
    previousHandler = qInstallMessageHandler(exitOnFatal);
}

PlatformStartCheck::~PlatformStartCheck() {
    platformStarted();
}

void PlatformStartCheck::platformStarted() {
    if (on_) {
        qInstallMessageHandler(previousHandler);
        on_ = false;
    }
}

} // namespace parag_app
