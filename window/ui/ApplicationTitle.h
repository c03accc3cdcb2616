// The application's title: the program file's name without its folder and
// without everything from its first full stop on, capitalised ("Parag").
#pragma once

#include <QString>

QString applicationTitleFor(const QString &programPath);

// The title of the running program.
QString applicationTitle();
