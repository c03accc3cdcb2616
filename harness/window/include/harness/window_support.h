// What every program that drives the real window needs, whichever library it
// runs on (the window's tests, the benchmark's window): the offscreen
// platform's noise kept out of the log, and the window shown and ready for
// input. A new window starts with a session and a status-byte test of its own,
// so nothing is left over from an earlier one.
#pragma once

class TForm1;

namespace harness {

// Keeps the offscreen platform's warning about every fixed-size window out of
// the log; everything else goes on to the handler that was there. Call it
// where a window is made: inside a test function, QtTest's handler.
void quietOffscreenWarnings();

// Shows the window, makes it the active one and waits until it is exposed;
// false when it was not.
bool showForm(TForm1 &form);

} // namespace harness
