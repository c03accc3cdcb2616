// The texts Qt itself supplies to a program (the Close button of a dialog's
// button box, an edit field's or the paper's context menu, the file dialog)
// in Polish, like the program's own, from Qt's translation qtbase_pl.qm.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qt_own_texts {

// Where Qt's translations are looked for: on Windows the folder
// "translations" beside the program (the zip's), found from the program's
// own path, not the current folder; elsewhere where Qt's are installed.
QString qtTranslationsFolder();

// Installs Qt's Polish translation in the application; false, and Qt's texts
// stay English, when it is not there.
bool installQtOwnTexts(QCoreApplication *application);

} // namespace qt_own_texts
