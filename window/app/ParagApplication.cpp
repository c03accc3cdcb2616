#include "app/ParagApplication.h"

#include "QtOwnTexts.h"
#include "ui/ErrorBox.h"

namespace parag_app {

ProgramNameOnly::ProgramNameOnly(char *programName) : argv{programName, nullptr} {
    // Qt's own event dispatcher rather than GLib's main loop: the status-byte
    // test lets pending events through twice per request, and one GLib
    // iteration (prepare, query, poll, check and dispatch over all its
    // sources) costs about three times the instructions of Qt's own. Read
    // when the application object is built, so it is set before. A value the
    // user has set, even an empty one (GLib's loop), is kept.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
}

} // namespace parag_app

ParagApplication::ParagApplication(char *programName)
    : ProgramNameOnly(programName), QApplication(ProgramNameOnly::argc, ProgramNameOnly::argv) {
    // Without Qt's translations Qt's own texts stay in English.
    qt_own_texts::installQtOwnTexts(this);
}

bool ParagApplication::notify(QObject *receiver, QEvent *event) {
    // A handler that fails ends its own event, not the program: the error is
    // shown, and the loop (the main one, or a status-byte run's) goes on.
    // The window's own handlers catch their errors where they are bound to
    // their commands, before Qt's frames of the signal; this catches what any
    // other event lets out.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showEscapedError();
    }
    return false;
}
