// Starting the status-byte test from a test: through its menu item, with a
// watchdog that chooses "Przerwij test bajtu" after `limitMs`, so that a
// broken run or a broken script cannot hang the test.
#pragma once

#include "ui/TForm1.h"

#include <QAction>
#include <QObject>
#include <QTimer>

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
