#include "harness/window_support.h"

#include "ui/TForm1.h"

#include <QApplication>
#include <QTest>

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
    return QTest::qWaitForWindowExposed(&form);
}

} // namespace harness
