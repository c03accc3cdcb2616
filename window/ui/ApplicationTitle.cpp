/*
 * Turns the running program's path into the caption of the error box.
 */
#include "ui/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

QString applicationTitleFor(const QString &programPath) {
    // "PARAG.V2.EXE" gives "PARAG" here, then "Parag".
    const QString name = QFileInfo(programPath).fileName().section(u'.', 0, 0);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}
