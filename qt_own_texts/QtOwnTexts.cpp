#include "QtOwnTexts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qt_own_texts {

QString qtTranslationsFolder() {
#ifdef Q_OS_WIN
    // Qt's own idea of its translations is a folder of the Qt it was built
    // as, which a program unpacked from the zip does not have.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

bool installQtOwnTexts(QCoreApplication *application) {
    auto *qtTexts = new QTranslator(application);
    if (!qtTexts->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                       QStringLiteral("_"), qtTranslationsFolder())) {
        delete qtTexts;
        return false;
    }
    return QCoreApplication::installTranslator(qtTexts);
}

} // namespace qt_own_texts
