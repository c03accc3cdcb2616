#include "FormFixture.h"

#include "ScriptedLink.h"
#include "ui/Parag.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

void resetParagState() {
    Parag::PortOpened = false;
    Parag::ParamBuffer.fill(0);
    Parag::AnswerBuffer.fill(0);
    Parag::LastResult = 0;
    Parag::FieldsCleared = false;
    Parag::StopRequested = false;
    Parag::TimerTick = false;
    Parag::ElapsedSeconds = 0;
}

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every fixed-size window; that is noise.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) {
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

TForm1 *FormFixture::create() {
    if (!previousHandler) {
        previousHandler = qInstallMessageHandler(quietHandler);
    }
    resetParagState();
    scripted::reset();
    form_ = std::make_unique<TForm1>();
    Parag::Form1 = form_.get();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    if (!QTest::qWaitForWindowExposed(form_.get())) {
        qWarning("the window was not exposed");
    }
    return form_.get();
}

void FormFixture::destroy() {
    Parag::Form1 = nullptr;
    form_.reset();
}

int runMainLoop(const std::function<void()> &inside, int deadlineMs) {
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
    deadline.start(deadlineMs);
    QTimer::singleShot(0, qApp, inside);
    return QApplication::exec();
}
