// Qt's own texts in the window come out Polish from Qt's translation, where
// the program looks for it: the Close button of a dialog's button box (the
// status panel's window) and the entries of an edit field's context menu. On
// Windows the translation is the one in the folder "translations" beside the
// program, found from the program's path while the current folder is another.
#include "QtOwnTexts.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

class QtOwnTexts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const QString folder = qt_own_texts::qtTranslationsFolder();
#ifdef Q_OS_WIN
        QCOMPARE(folder, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
        QVERIFY2(QDir::current() != QDir(QCoreApplication::applicationDirPath()),
                 "the test must run from another folder than the program's");
#else
        if (!QFile::exists(folder + QStringLiteral("/qtbase_pl.qm"))) {
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        }
#endif
        QVERIFY(qt_own_texts::installQtOwnTexts(qApp));
    }

    void closeButton() {
        QDialogButtonBox buttons(QDialogButtonBox::Close);
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("Zamknij"));
    }

    void editFieldMenu() {
        QLineEdit field(QStringLiteral("Numer błędu: 21"));
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList entries;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator()) {
                // The entry without its access key and its shortcut.
                entries << action->text().section(u'\t', 0, 0).remove(u'&');
            }
        }
        QVERIFY2(entries.contains(QStringLiteral("Skopiuj")), qPrintable(entries.join(u',')));
        QVERIFY2(entries.contains(QStringLiteral("Zaznacz wszystko")),
                 qPrintable(entries.join(u',')));
        QVERIFY2(!entries.contains(QStringLiteral("Copy")), qPrintable(entries.join(u',')));
    }
};

QTEST_MAIN(QtOwnTexts)
#include "tst_qt_own_texts.moc"
