// The texts Qt itself supplies to the panel (the paper's context menu, the
// file dialog) in Polish, like the panel's own, from Qt's translations.
#pragma once

#include <QCoreApplication>

// Installs Qt's Polish translation in the application; false, and Qt's texts
// stay English, when Qt's translations are not installed.
bool installQtOwnTexts(QCoreApplication *application);
