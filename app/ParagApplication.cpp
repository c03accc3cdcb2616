#include "app/ParagApplication.h"

#include "ui/ErrorBox.h"

#include <exception>

namespace parag_app {

ProgramNameOnly::ProgramNameOnly(char *programName) : argv{programName, nullptr} {}

} // namespace parag_app

ParagApplication::ParagApplication(char *programName)
    : ProgramNameOnly(programName), QApplication(ProgramNameOnly::argc, ProgramNameOnly::argv) {}

bool ParagApplication::notify(QObject *receiver, QEvent *event) {
    // A handler that fails ends its own event, not the program: the error is
    // shown, and the loop (the main one, or a status-byte run's) goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}
