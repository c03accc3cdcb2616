/*
 * Builds the window for each test and runs the event loop on request; create() resets the scripted
 * library before constructing TForm1, so nothing queued or recorded earlier reaches the new
 * window.
 */
#include "FormFixture.h"

#include "ScriptedLink.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

TForm1 *FormFixture::create() {
    harness::quietOffscreenWarnings();
    scripted::reset();
    form_ = std::make_unique<TForm1>();
    if (!harness::showForm(*form_)) {
        qWarning("the window was not exposed");
    }
    return form_.get();
}

void FormFixture::destroy() {
    form_.reset();
}

bool openPortThroughMenu(TForm1 *form) {
    scripted::setDefaultInitializeResult(0);
    form->InicjujPort->trigger();
    return form->session().portOpened();
}

int runMainLoop(const std::function<void()> &inside, int deadlineMs) {
    // The timer dies with this stack frame, so a deadline that has not fired cannot end a later
    // loop.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
    deadline.start(deadlineMs);
    QTimer::singleShot(0, qApp, inside);
    return QApplication::exec();
}
