// The status panels keep their size and look, and still give their whole
// text, selectable in a window of its own, reached through the panel's context
// menu or a double click; like every control but the toolbar's buttons, they
// show no tooltip. A text wider than panel 1 is the case that needs it.
#include "FormFixture.h"
#include "ScriptedLink.h"

#include "session/TextCodePage.h"
#include "ui/StatusPanelText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// Longer than panel 1 can show: the library's refusal with the group.
const QString kLongText = QStringLiteral("Port COM2 (/dev/ttyS1): brak uprawnień do portu (odmowa "
                                         "dostępu, errno 13); urządzenie należy do "
                                         "grupy dialout, użytkownik musi być jej członkiem");

QLabel *panel(TForm1 *form, int number) {
    return form->StatusBar1->findChild<QLabel *>(QStringLiteral("panel%1").arg(number));
}

} // namespace

class StatusPanelText : public QObject {
    Q_OBJECT

    FormFixture fixture;
    TForm1 *form = nullptr;

    // Fails to open with the long text; both panels then hold their texts.
    void failOpenWithLongText() {
        scripted::setError(13, windows1250Bytes(kLongText).toStdString());
        scripted::queueInitializeResult(13);
        form->InicjujPort->trigger();
    }

  private slots:
    void init() { form = fixture.create(); }
    void cleanup() { fixture.destroy(); }

    void panelsHoldTheFullTextInTheirPlacesWithoutATooltip() {
        failOpenWithLongText();
        QCOMPARE(panel(form, 1)->text(), kLongText);
        QCOMPARE(panel(form, 0)->text(), QStringLiteral("Numer błędu: 13"));
        // The panel cannot show it all: that is why the window below is there.
        QVERIFY(panel(form, 1)->fontMetrics().horizontalAdvance(kLongText) >
                panel(form, 1)->contentsRect().width());
        QVERIFY(panel(form, 0)->toolTip().isEmpty());
        QVERIFY(panel(form, 1)->toolTip().isEmpty());
        // The panels keep their places and sizes.
        QCOMPARE(panel(form, 0)->geometry().width(), 150);
        QCOMPARE(panel(form, 1)->geometry().left(), 150);
        QCOMPARE(panel(form, 1)->geometry().right(), form->StatusBar1->width() - 1);
    }

    void fullTextIsSelectableInAWindowOfItsOwn() {
        failOpenWithLongText();
        QString shown;
        bool readOnly = false;
        Qt::TextInteractionFlags flags;
        QTimer::singleShot(0, this, [&] {
            auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(window);
            auto *text = window->findChild<QPlainTextEdit *>();
            QVERIFY(text);
            shown = text->toPlainText();
            readOnly = text->isReadOnly();
            flags = text->textInteractionFlags();
            text->copy(); // the selection, the whole text at first
            window->reject();
        });
        QApplication::clipboard()->clear();
        QTest::mouseDClick(panel(form, 1), Qt::LeftButton);
        QCOMPARE(shown, kLongText);
        QVERIFY(readOnly);
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(flags.testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(QApplication::clipboard()->text(), kLongText);
    }

    void contextMenuCopiesTheFullText() {
        failOpenWithLongText();
        QApplication::clipboard()->clear();
        QStringList entries;
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                entries.append(action->text());
            }
            menu->actions().value(0)->trigger();
            menu->close();
        });
        emit panel(form, 1)->customContextMenuRequested(QPoint(5, 5));
        QCOMPARE(entries, (QStringList{QStringLiteral("Kopiuj tekst"),
                                       QStringLiteral("Pokaż cały tekst…")}));
        QCOMPARE(QApplication::clipboard()->text(), kLongText);
    }
};

QTEST_MAIN(StatusPanelText)
#include "tst_status_panel_text.moc"
