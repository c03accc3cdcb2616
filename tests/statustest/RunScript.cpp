/*
 * Builds scripted request results and queues actions and timer events through Qt, so they take
 * effect between a run's requests, not inside one.
 */
#include "RunScript.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

scripted::SequenceStep statusAnswer(std::uint8_t status, std::function<void()> during) {
    return scripted::SequenceStep{0, {status}, std::move(during)};
}

scripted::SequenceStep failedRequest(std::int32_t result, std::function<void()> during) {
    return scripted::SequenceStep{result, {}, std::move(during)};
}

// The queued connection defers the action even though caller and qApp share a thread.
void postToNextStep(std::function<void()> action) {
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

void postToStepAfterNext(std::function<void()> action) {
    // Events posted while posted events are being delivered wait for the
    // next round of event processing.
    postToNextStep([action = std::move(action)]() mutable { postToNextStep(std::move(action)); });
}

// Qt deletes the posted event; QTimer ignores ids other than its own.
void fireTimer1(TForm1 *form) {
    QCoreApplication::postEvent(form->Timer1, new QTimerEvent(form->Timer1->timerId()));
}

// With 40, the handler reads 40000 ms and adds 40; restoring the interval keeps later ticks at
// their usual size.
void countSecondsOutsideARun(TForm1 *form, int seconds) {
    const int interval = form->Timer1->interval();
    form->Timer1->setInterval(seconds * 1000);
    form->Timer1Timer(form->Timer1);
    form->Timer1->setInterval(interval);
}
