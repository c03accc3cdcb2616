#include "QtOwnTexts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QString qtTranslationsFolder() {
#ifdef Q_OS_WIN
    // Beside the program, as the Windows zip has it, found from its own path.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

bool installQtOwnTexts(QCoreApplication *application) {
    auto *qtTexts = new QTranslator(application);
    if (!qtTexts->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                       QStringLiteral("_"), qtTranslationsFolder())) {
        delete qtTexts;
        return false;
    }
    return QCoreApplication::installTranslator(qtTexts);
}
