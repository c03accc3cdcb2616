// Drives the printer commands the way an operator does: a menu item through
// its action, a toolbar button through a click.
#pragma once

#include "ui/TForm1.h"

#include <QString>
#include <QStringList>

// Every menu item and toolbar button that runs a printer command.
QStringList printerCommandControls();

// Triggers the menu item or clicks the toolbar button with this object name.
// False when the window has no such control.
bool fireControl(TForm1 *form, const QString &objectName);
