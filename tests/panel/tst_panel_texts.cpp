// What the panel shows of the emulator's machine text, without an emulator:
// the requests as Polish sentences with their plurals, the refusals in
// Polish, the tally as labelled counters whose layout does not grow with the
// numbers, the paper as wide as the printer's line (a longer line wrapped,
// never cut) with its copy to a file, and Qt's own texts in Polish.
#include "PanelTexts.h"
#include "PaperRoll.h"
#include "QtOwnTexts.h"
#include "TallyCounters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLibraryInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

// Feeds machine text straight to the panel's text functions and to the TallyCounters and PaperRoll
// widgets, then compares what comes out with exact Polish strings or with measured geometry. The
// first tests are tables of input and expected sentence; the later ones build a widget of their
// own, so no text or size carries over between them. The last one hands the application object
// itself to the code under test, and Qt Test runs slots in declaration order, so it comes after
// the others.
class PanelTexts : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that once a row, so
    // a failing sentence is reported by its row name and the rest still run. Between them the rows
    // cover the byte plurals: 1 bajt, 4 and 22 bajty, 0 and 49 bajtów.
    void requestsReadAsPolishSentences_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("shown");
        QTest::newRow("status answered")
            << "seq=91 mode=2 len=0 reply=clean data=21"
            << "sekwencja 91 (bajt statusu), tryb 2, 0 bajtów parametrów: odpowiedź poprawna, "
               "dane: 21";
        QTest::newRow("refused for paper")
            << "seq=6 mode=0 len=49 reply=refused err=11"
            << "sekwencja 6 (pozycja paragonu), tryb 0, 49 bajtów parametrów: odmowa: błąd "
               "drukarki 11 (brak papieru)";
        // The data is split into pairs of hex digits, 160700FF into 16 07 00 FF, and the noise
        // comes last in the sentence though it arrived before the request.
        QTest::newRow("rates with noise before")
            << "seq=208 mode=10 len=0 reply=clean data=160700FF noise=3"
            << "sekwencja 208 (odczyt stawek VAT), tryb 10, 0 bajtów parametrów: odpowiedź "
               "poprawna, dane: 16 07 00 FF, przed nią 3 bajty szumu";
        QTest::newRow("NAK") << "seq=32 mode=1 len=4 reply=nak"
                             << "sekwencja 32 (początek paragonu), tryb 1, 4 bajty parametrów: "
                                "odpowiedź NAK";
        QTest::newRow("silent") << "seq=91 mode=2 len=0 reply=silent"
                                << "sekwencja 91 (bajt statusu), tryb 2, 0 bajtów parametrów: "
                                   "bez odpowiedzi";
        // err=0 on a broken answer adds nothing to the sentence; the next row, with err=6, adds
        // the refusal and its reason.
        QTest::newRow("broken") << "seq=68 mode=1 len=4 reply=broken err=0"
                                << "sekwencja 68 (zapis stawek VAT), tryb 1, 4 bajty "
                                   "parametrów: odpowiedź uszkodzona";
        QTest::newRow("broken refusal")
            << "seq=36 mode=1 len=0 reply=broken err=6"
            << "sekwencja 36 (wydruk paragonu), tryb 1, 0 bajtów parametrów: odpowiedź "
               "uszkodzona, odmowa: błąd drukarki 6 (pozycje paragonu nie zostały zakończone)";
        // Without seq, mode and len the sentence has another opening and leaves out the mode and
        // the parameter count.
        QTest::newRow("unreadable frame")
            << "reply=malformed noise=1"
            << "ramka bez sekwencji: nieczytelna ramka żądania, odpowiedź NAK, przed nią 1 bajt "
               "szumu";
        // A number without a known name is still shown, marked as unknown, so the user can look it
        // up.
        QTest::newRow("unknown sequence")
            << "seq=99 mode=0 len=1 reply=refused err=1"
            << "sekwencja 99 (nieznana), tryb 0, 1 bajt parametrów: odmowa: błąd drukarki 1 "
               "(nieznana sekwencja)";
        QTest::newRow("22 bytes") << "seq=82 mode=1 len=22 reply=refused err=3"
                                  << "sekwencja 82 (wyświetlacz), tryb 1, 22 bajty parametrów: "
                                     "odmowa: błąd drukarki 3 (niewłaściwa długość parametrów)";
    }

    void requestsReadAsPolishSentences() {
        QFETCH(QString, event);
        QFETCH(QString, shown);
        QCOMPARE(panel_texts::requestText(event), shown);
    }

    void skippedRequestsTakeTheirPlural() {
        // The form follows the last digit, except that 12 to 14 at the end take the third one: 22
        // ends in 2 and gives żądania, while 112 ends in 12 and gives żądań. The singular is for
        // 1.
        const QPair<qint64, QString> cases[] = {
            {1, "(1 żądanie pominięto)"},   {2, "(2 żądania pominięto)"},
            {4, "(4 żądania pominięto)"},   {5, "(5 żądań pominięto)"},
            {12, "(12 żądań pominięto)"},   {22, "(22 żądania pominięto)"},
            {112, "(112 żądań pominięto)"}, {1000, "(1000 żądań pominięto)"},
        };
        // QCOMPARE returns from the slot at the first mismatch, so the cases after a failing one
        // are not tried.
        for (const auto &[count, text] : cases) {
            QCOMPARE(panel_texts::skippedText(count), text);
        }
    }

    void refusalsSayInPolishWhatWasAskedAndWhy() {
        // The command picks the subject of the sentence, whatever its argument; an empty one goes
        // with a message that answers no command. Of the replies, a printer error keeps its number
        // and loses a reason of "?", an unrecognised one is quoted as it came, and one already in
        // Polish passes unchanged.
        const struct {
            QString command;
            QString reply;
            QString shown;
        } cases[] = {
            {"cancel-receipt", "error: printer error 4 (paragon nie został rozpoczęty)",
             "Anulowanie paragonu odrzucone: błąd drukarki 4 (paragon nie został rozpoczęty)"},
            {"cancel-receipt", "error: printer error 11 (brak papieru)",
             "Anulowanie paragonu odrzucone: błąd drukarki 11 (brak papieru)"},
            {"paper-out on", "error: printer error 99 (?)",
             "Zmiana stanu „brak papieru” odrzucona: błąd drukarki 99"},
            {"nak-rate 2", "error: nak-rate takes a share 0..1",
             "Zmiana udziału zakłóceń odrzucona: emulator odpowiedział „nak-rate takes a share "
             "0..1”"},
            {"", "error: too many connections (16)",
             "Emulator nie przyjął panelu: ma już 16 połączeń"},
            {"", "error: too many connections (2)",
             "Emulator nie przyjął panelu: ma już 2 połączenia"},
            {"", "error: not a program of this user",
             "Emulator nie przyjął panelu: panel nie jest programem użytkownika, dla którego "
             "działa emulator"},
            {"", "Odrzucono gniazdo /tmp/x.control: należy do innego użytkownika (uid 65534)",
             "Odrzucono gniazdo /tmp/x.control: należy do innego użytkownika (uid 65534)"},
        };
        for (const auto &c : cases) {
            QCOMPARE(panel_texts::refusalText(c.command, c.reply), c.shown);
        }
    }

    void tallyShowsLabelledCountersInAFixedLayout() {
        TallyCounters tally;
        tally.show();
        // Each pair is the key in the tally line and the label shown for it.
        const QString kLabels[][2] = {
            {"requests", "żądania razem"},
            {"clean", "poprawne"},
            {"nak", "NAK"},
            {"silent", "bez odpowiedzi"},
            {"broken", "uszkodzone"},
            {"broken-refusals", "w tym odmowy"},
            {"refused", "odmowy drukarki"},
            {"unwritten", "niewysłane"},
            {"late", "spóźnione"},
            {"cut-off", "urwane"},
            {"garbage", "z szumem"},
            {"garbage-bytes", "bajty szumu"},
        };
        for (const auto &label : kLabels) {
            QCOMPARE(tally.label(label[0]), label[1]);
        }
        // The line has no late= and ends in refused-4, which has no label above; it must be
        // accepted all the same.
        QVERIFY(tally.showTally(QStringLiteral(
            "tally: requests=3 clean=1 nak=0 silent=0 broken=1 broken-refusals=0 refused=1 "
            "unwritten=0 cut-off=0 garbage=0 garbage-bytes=0 refused-4=1")));
        QCOMPARE(tally.value(QStringLiteral("requests")), QStringLiteral("3"));
        QCOMPARE(tally.value(QStringLiteral("refused")), QStringLiteral("1"));
        // Taken with one-digit counts, as the size that the widest counts with reserved room must
        // not change.
        const QSize small = tally.sizeHint();
        // As many digits as the layout holds room for, then more.
        const auto allAt = [](const QString &count) {
            // Gives every counter the same count, late and refused-4 included, so that all of them
            // are at their widest at once.
            QString line = QStringLiteral("tally:");
            for (const char *name :
                 {"requests", "clean", "nak", "silent", "broken", "broken-refusals", "refused",
                  "unwritten", "late", "cut-off", "garbage", "garbage-bytes", "refused-4"}) {
                line += QStringLiteral(" %1=%2").arg(QLatin1String(name), count);
            }
            return line;
        };
        // Measures each label that has an object name, in its own font, against the room inside
        // its margins. It returns a bool because QVERIFY returns without a value and cannot stand
        // in a lambda that gives one.
        const auto eachNumberFits = [&] {
            for (QLabel *value : tally.findChildren<QLabel *>()) {
                if (!value->objectName().isEmpty() &&
                    value->fontMetrics().horizontalAdvance(value->text()) >
                        value->contentsRect().width()) {
                    return false;
                }
            }
            return true;
        };
        const QString widest(TallyCounters::kDigits, QLatin1Char('9'));
        QVERIFY(tally.showTally(allAt(widest)));
        QCOMPARE(tally.sizeHint(), small);
        QCOMPARE(tally.value(QStringLiteral("cut-off")), widest);
        QVERIFY(eachNumberFits());
        // Past that the grid grows rather than cut a number.
        const QString wider = QStringLiteral("18446744073709551615");
        // The count is 2^64 - 1, twenty digits, the largest an unsigned 64-bit counter can reach.
        QVERIFY(tally.showTally(allAt(wider)));
        // The window is given its new size hint and the layout is activated by hand, so the labels
        // have their final widths before they are measured, without waiting for the event loop.
        tally.resize(tally.sizeHint());
        tally.layout()->activate();
        QVERIFY(eachNumberFits());
        // Not a tally: nothing shown changes.
        QVERIFY(!tally.showTally(QStringLiteral("requests=5")));
        // Had the line without its "tally:" prefix been taken, this would now read 5.
        QCOMPARE(tally.value(QStringLiteral("requests")), wider);
    }

    void paperIsAsWideAsThePrintersLineAndCutsNothing() {
        PaperRoll paper;
        // Keeps the width the widget chose for itself, which is what is under test, and fixes only
        // the height, low enough for the hundred lines below to overflow it.
        paper.resize(paper.width(), 300);
        paper.show();
        QVERIFY(QTest::qWaitForWindowExposed(&paper));
        const QString rule(PaperRoll::kColumns, QLatin1Char('='));
        paper.addLine(rule);
        paper.tearOff();
        const QString tooLong = QStringLiteral("X").repeated(PaperRoll::kColumns + 20);
        paper.addLine(tooLong);
        // The vertical bar takes its width from the text area, so a paper just wide enough without
        // it would wrap or scroll sideways here.
        for (int i = 0; i < 100; ++i) { // a long roll: the vertical bar shows
            paper.addLine(rule);
        }
        QCoreApplication::processEvents();
        QVERIFY(!paper.horizontalScrollBar()->isVisible());
        // A hidden bar could still have a range; a maximum of 0 means that no text lies beyond the
        // edge.
        QCOMPARE(paper.horizontalScrollBar()->maximum(), 0);
        // A block is one added line, numbered in the order of the calls above, and lineCount says
        // how many rows it takes on screen after wrapping.
        const auto linesOf = [&](int block) {
            return paper.document()->findBlockByNumber(block).layout()->lineCount();
        };
        QCOMPARE(linesOf(0), 1);  // a printout line fits whole
        QCOMPARE(linesOf(1), 1);  // so does the tear-off line
        QVERIFY(linesOf(2) >= 2); // a longer one is wrapped, not cut
        // Wrapping puts no newline into the plain text, so the long line must be found in one
        // piece.
        QVERIFY(paper.toPlainText().contains(tooLong));
        // QFontInfo describes the font really found on this machine, which may differ from the one
        // asked for.
        QVERIFY(paper.font().fixedPitch() || QFontInfo(paper.font()).fixedPitch());
    }

    void paperIsSavedToATextFileAndCleared() {
        PaperRoll paper;
        paper.addLine(QStringLiteral("PARAGON FISKALNY"));
        paper.addLine(QStringLiteral("BUDYŃ CZEKOLADOWY"));
        paper.tearOff();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("papier.txt"));
        QString error;
        QVERIFY(paper.saveTo(path, &error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Read without text mode, so the bytes themselves are checked: UTF-8, a bare newline after
        // each line, the tear-off line last.
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QStringLiteral("PARAGON FISKALNY\nBUDYŃ CZEKOLADOWY\n") + PaperRoll::kTearOffLine +
                     QLatin1Char('\n'));
        // A place it cannot write: a Polish reason, the paper kept.
        QVERIFY(!paper.saveTo(dir.filePath(QStringLiteral("brak/papier.txt")), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Nie można zapisać papieru do pliku ")),
                 qPrintable(error));
        QVERIFY(paper.toPlainText().contains(QStringLiteral("BUDYŃ")));
        paper.clear();
        QVERIFY(paper.toPlainText().isEmpty());
    }

    void qtsOwnTextsArePolish() {
        const QString catalogue =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pl.qm");
        // The catalogue belongs to the Qt installation, so its absence skips the test rather than
        // failing it.
        if (!QFile::exists(catalogue)) {
            QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
        }
        // Has to come before the menu is made, since Qt translates the entries as it creates them.
        QVERIFY(qt_own_texts::installQtOwnTexts(QCoreApplication::instance()));
        PaperRoll paper;
        paper.addLine(QStringLiteral("x"));
        // The caller owns the menu that Qt returns.
        std::unique_ptr<QMenu> menu(paper.createStandardContextMenu());
        QStringList entries;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator()) {
                // The shortcut follows a tab in the entry's text, so "Zaznacz wszystko" and a tab
                // and "Ctrl+A" is cut to its first part.
                entries.append(action->text().section(QLatin1Char('\t'), 0, 0)); // no shortcut
            }
        }
        QVERIFY2(entries.contains(QStringLiteral("Zaznacz wszystko")),
                 qPrintable(entries.join('|')));
        QVERIFY2(!entries.contains(QStringLiteral("Select All")), qPrintable(entries.join('|')));
    }
};

// Makes the QApplication that the widgets need; the .moc is included below because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(PanelTexts)
#include "tst_panel_texts.moc"
