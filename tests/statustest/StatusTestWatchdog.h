// Starting the status-byte test from a test: through its menu item, with a
// watchdog that chooses "Przerwij test bajtu" after `limitMs`, so that a
// broken run or a broken script cannot hang the test.
#pragma once

#include "ui/TForm1.h"

#include <QAction>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <vector>

// F10 pressed on the window, as the operator does.
inline void pressF10(TForm1 *form) {
    QTest::keyClick(form, Qt::Key_F10);
}

// Returns whether the run ended on its own, before the watchdog.
inline bool runStatusTest(TForm1 *form, int limitMs = 10000) {
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        form->Stop->trigger();
    });
    watchdog.start(limitMs);
    form->StartBajt->trigger();
    return !watchdogFired;
}

// One step of a scenario played while a run goes on: once `ready` holds, `act`
// runs and the scenario waits for the next step. `ready` is asked every 20 ms
// (between two requests of the run) until it holds.
struct RunStep {
    std::function<bool()> ready;
    std::function<void()> act;
};

struct ScenarioEnd {
    bool endedOnItsOwn = false; // before the watchdog
    std::size_t stepsTaken = 0;
};

// Runs the status-byte test and plays the steps in order while it runs; the
// last of them is meant to stop the run.
inline ScenarioEnd runStatusTestInSteps(TForm1 *form, const std::vector<RunStep> &steps,
                                        int limitMs) {
    ScenarioEnd end;
    QTimer observer;
    observer.setInterval(20);
    QObject::connect(&observer, &QTimer::timeout, [&] {
        if (end.stepsTaken < steps.size() && steps[end.stepsTaken].ready()) {
            steps[end.stepsTaken++].act();
        }
    });
    observer.start();
    end.endedOnItsOwn = runStatusTest(form, limitMs);
    return end;
}
