// A fresh window for each test on the scripted printer-link library: a new
// TForm1 (Form1) with its own session and status-byte test, shown, and the
// scripted library reset.
#pragma once

#include "harness/window_support.h"

#include "ui/TForm1.h"

#include <functional>
#include <memory>

class FormFixture {
  public:
    // Creates and shows the window; call from init().
    TForm1 *create();
    // Destroys it; call from cleanup().
    void destroy();

    TForm1 *form() const { return form_.get(); }

  private:
    std::unique_ptr<TForm1> form_;
};

// Opens the port through "&Inicjuj" (its start values) with the scripted
// library's success. False when the port did not open.
bool openPortThroughMenu(TForm1 *form);

// Runs the application's main event loop, with `inside` dispatched from it as
// its first event, until the loop ends or `deadlineMs` passes. Returns the
// loop's exit code, or -2 when the deadline ended it. Also the way to take
// down the application's quit mark after a test that set it.
int runMainLoop(const std::function<void()> &inside, int deadlineMs = 5000);
