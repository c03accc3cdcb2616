/*
 * Loads Qt's own Polish catalogue and installs it; the application owns the translator.
 */
#include "QtOwnTexts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtOwnTexts(QCoreApplication *application) {
    auto *qtTexts = new QTranslator(application);
    // The search falls back from qtbase_pl_PL to qtbase_pl.
    if (!qtTexts->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    return QCoreApplication::installTranslator(qtTexts);
}
