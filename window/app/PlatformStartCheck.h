// Qt ends a program that cannot start its platform plugin (no X display, a
// display that refuses the program, a plugin that is not there) with a fatal
// message and abort(): a core dump where the user needs a sentence. While the
// check is on, such a message ends the program with kNoPlatformStatus instead,
// after Qt's own text and a line that says what is missing and how to run
// without a display. On Windows, where a window program has no console, the
// same is said in a message box: the plugin is missing beside parag.exe.
#pragma once

#include <QtGlobal>

namespace parag_app {

// The exit status when no window system could be reached.
inline constexpr int kNoPlatformStatus = 1;

class PlatformStartCheck {
  public:
    PlatformStartCheck();  // on: from here until platformStarted()
    ~PlatformStartCheck(); // off, if it still is on
    PlatformStartCheck(const PlatformStartCheck &) = delete;
    PlatformStartCheck &operator=(const PlatformStartCheck &) = delete;

    // The application object is built: Qt's own handling of its messages
    // applies again.
    void platformStarted();

  private:
    bool on_ = true;
};

} // namespace parag_app
