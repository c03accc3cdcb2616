// The texts Qt itself supplies to the window (an edit field's context menu,
// the Close button of the status panel's window) in Polish, like the
// window's own, from Qt's translation qtbase_pl.qm.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace parag_app {

// Where Qt's translations are looked for: on Windows the folder
// "translations" beside the program (the zip's), found from the program's
// own path, not the current folder; elsewhere where Qt's are installed.
QString qtTranslationsFolder();

// Installs Qt's Polish translation in the application; false, and Qt's texts
// stay English, when it is not there.
bool installQtOwnTexts(QCoreApplication *application);

} // namespace parag_app
