// The bench's application object. It takes no command-line arguments: Qt's
// own options (-reverse, -style, -platform …) given to the program have no
// effect, since the object sees only the program's name. An exception that
// escapes an event handler is shown in the default error box and the event
// loop goes on. Its event loop is Qt's own, not GLib's (QT_NO_GLIB), unless
// the user has chosen otherwise.
#pragma once

#include <QApplication>

namespace parag_app {

// The argument list the application object gets: the program's name alone.
// A base of ParagApplication so that it is built before QApplication, which
// keeps a reference to the count.
struct ProgramNameOnly {
    explicit ProgramNameOnly(char *programName);
    int argc = 1;
    char *argv[2];
};

} // namespace parag_app

class ParagApplication : private parag_app::ProgramNameOnly, public QApplication {
  public:
    explicit ParagApplication(char *programName);

    bool notify(QObject *receiver, QEvent *event) override;
};
