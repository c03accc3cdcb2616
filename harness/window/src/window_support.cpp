#include "harness/window_support.h"

#include "ui/TForm1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWindow>

namespace harness {
namespace {

QtMessageHandler g_previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

void quietOffscreenWarnings() {
    // Installed again at every call: QtTest puts in its own handler when a
    // test run starts, and ours must pass on to that one.
    const QtMessageHandler current = qInstallMessageHandler(quietHandler);
    if (current != quietHandler) {
        g_previousHandler = current;
    }
}

bool showForm(TForm1 &form) {
    form.show();
    QApplication::setActiveWindow(&form);
    // As QtTest waits, without linking it: the benchmark's window uses this
    // harness too.
    const QWindow *window = form.windowHandle();
    const QDeadlineTimer deadline(5000);
    while (window && !window->isExposed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return window && window->isExposed();
}

} // namespace harness
