// Helpers of the status-byte test's window tests: status answers and failures
// for the scripted library, events posted so that they land in a chosen
// event-processing step of the run, and a watchdog that stops a run that
// would otherwise never end.
#pragma once

#include "FormFixture.h"
#include "ScriptedLink.h"
#include "StatusTestWatchdog.h"
#include "ui/TForm1.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// A positive answer carrying this status byte.
scripted::SequenceStep statusAnswer(std::uint8_t status, std::function<void()> during = {});
// A request that ends with this result and writes nothing into the answer.
scripted::SequenceStep failedRequest(std::int32_t result, std::function<void()> during = {});

// Runs `action` in the next event-processing step that starts after now.
// Called inside a request, that is the run's step 7 of the same iteration.
void postToNextStep(std::function<void()> action);
// Runs `action` one step later: posted from inside a request, it lands in
// step 1 of the following iteration.
void postToStepAfterNext(std::function<void()> action);

// A timer event of Timer1, as if its interval had passed.
void fireTimer1(TForm1 *form);
// Outside a run: the test's seconds raised by `seconds` through one event of
// Timer1 with its interval stretched to match, then set back.
void countSecondsOutsideARun(TForm1 *form, int seconds);
