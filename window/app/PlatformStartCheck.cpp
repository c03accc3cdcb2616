#include "app/PlatformStartCheck.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace parag_app {
namespace {

// The handler in force before the check, which still writes every message.
QtMessageHandler previousHandler = nullptr;

// An environment variable's value as the message shows it.
QByteArray valueOf(const char *name) {
    return qEnvironmentVariableIsEmpty(name) ? QByteArray("not set") : qgetenv(name);
}

void exitOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    // Qt's text first (it names the plugin and those there are), as a
    // critical message: a fatal one would be its handler's to end the program.
    previousHandler(QtCriticalMsg, context, message);
#ifdef Q_OS_WIN
    // A window program on Windows has no console: the user reads a message
    // box, in the window's language. The plugin is missing when the zip was not unpacked whole.
    const QString text =
        QStringLiteral("Nie można pokazać okna: Qt nie uruchomił wtyczki platformy "
                       "(QT_QPA_PLATFORM: %1).\n\n%2\n\nFoldery platforms i styles oraz pliki "
                       "DLL z archiwum zip muszą leżeć obok parag.exe: rozpakuj całe archiwum.")
            .arg(QString::fromLocal8Bit(valueOf("QT_QPA_PLATFORM")), message);
    std::fprintf(stderr, "parag: %s\n", qPrintable(text));
    std::fflush(stderr);
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"parag",
                  MB_OK | MB_ICONERROR);
#else
    std::fprintf(stderr,
                 "parag: the window cannot be shown: Qt could not start its platform plugin "
                 "(QT_QPA_PLATFORM: %s; DISPLAY: %s).\n"
                 "parag: on X11, DISPLAY must name a display this user may use; without a "
                 "display, run it with QT_QPA_PLATFORM=offscreen.\n",
                 valueOf("QT_QPA_PLATFORM").constData(), valueOf("DISPLAY").constData());
    std::fflush(stderr);
#endif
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
