// The program's real start, run whole in this process: runParag builds the
// application object from a command line full of Qt's own options, creates
// Form1 and runs the main loop. Steps scheduled at the application object's
// creation check, from inside that loop, that the window's state starts at zero,
// that none of the options took effect, that a failed open through the menu
// reaches the status bar of Form1, and that a handler that throws shows the
// default error box while the loop goes on, and that Qt's own texts are
// Polish where Qt's translations are installed while the box's button keeps
// its "OK"; "&Koniec" then ends the program.
#include "ModalBoxes.h"

#include "app/RunParag.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

QStringList failures;

void check(bool condition, const QString &what) {
    if (!condition) {
        failures << what;
    }
}

bool allZero(const Block &block) {
    return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

// The one TForm1 the program made, if it made exactly one and shows it.
TForm1 *theShownForm() {
    TForm1 *found = nullptr;
    int forms = 0;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *form = qobject_cast<TForm1 *>(widget)) {
            found = form;
            ++forms;
        }
    }
    check(forms == 1, QStringLiteral("one TForm1 in the program, seen %1").arg(forms));
    return forms == 1 && found->isVisible() && found->isWindow() ? found : nullptr;
}

void checkStartValues(TForm1 *form) {
    check(!form->session().portOpened(), "PortOpened false at start");
    check(allZero(form->session().exchange().paramBuffer), "ParamBuffer zero at start");
    check(allZero(form->session().exchange().answerBuffer), "AnswerBuffer zero at start");
    check(form->session().exchange().lastResult == 0, "LastResult 0 at start");
    check(!form->statusTest().stopRequested(), "StopRequested false at start");
    check(!form->statusTest().refreshPending(), "TimerTick false at start");
    check(form->statusTest().elapsedSeconds() == 0, "ElapsedSeconds 0 at start");
}

void checkNoOptionTookEffect(TForm1 *form) {
    check(QGuiApplication::platformName() == QLatin1String("offscreen"),
          "-platform ignored: " + QGuiApplication::platformName());
    check(QGuiApplication::layoutDirection() == Qt::LeftToRight && !form->isRightToLeft(),
          "-reverse ignored");
    check(qApp->styleSheet().isEmpty(), "-stylesheet ignored: " + qApp->styleSheet());
    check(QCoreApplication::arguments().size() == 1, "only the program's name in the arguments");
}

// Runs once the main loop has started (posted when the application object is
// created, before the window exists).
void steps() {
    auto *boxes = new ModalBoxes;
    static QString okText;
    boxes->whileOpen([](QMessageBox *box) {
        if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
            okText = ok->text();
        }
    });
    // Qt's own texts (an edit field's context menu) are Polish, where Qt's
    // translations are installed.
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                      QStringLiteral("/qtbase_pl.qm"))) {
        const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
        check(paste == QStringLiteral("&Wklej"), "Qt's own texts in Polish: " + paste);
    }
    TForm1 *form = theShownForm();
    check(form != nullptr && form->objectName() == QStringLiteral("Form1"),
          "Form1 is the shown window");
    if (form == nullptr) {
        QCoreApplication::exit(3);
        return;
    }
    checkStartValues(form);
    checkNoOptionTookEffect(form);

    // Com2 points at a device that does not exist: the open fails, and the
    // library's error reaches the status bar of Form1.
    form->InicjujPort->trigger();
    check(!form->session().portOpened(), "the open failed");
    check(form->panelText(0) == QStringLiteral("Numer błędu: 4"), "panel 0: " + form->panelText(0));
    check(form->panelText(1).contains(QStringLiteral("urządzenie nie istnieje")),
          "panel 1: " + form->panelText(1));

    // A handler that throws: its error is shown, and the loop goes on.
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("Handler failed on purpose"); });
    QTimer::singleShot(50, qApp, [boxes, form] {
        check(boxes->count() == 1, QStringLiteral("one error box, seen %1").arg(boxes->count()));
        if (boxes->count() == 1) {
            const SeenBox &box = boxes->last();
            check(box.icon == QMessageBox::Critical, "stop icon");
            check(box.buttons == QMessageBox::StandardButtons(QMessageBox::Ok), "one OK button");
            check(box.title == QStringLiteral("App_program_start"), "caption: " + box.title);
            check(box.text == QStringLiteral("Handler failed on purpose."), "text: " + box.text);
            check(okText == QStringLiteral("OK") || okText == QStringLiteral("&OK"),
                  "the button reads OK: " + okText);
        }
        delete boxes;
        form->Koniec->trigger(); // the program's own end
    });
}

void scheduleSteps() {
    QTimer::singleShot(0, qApp, steps);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleSteps)

int main(int, char *argv[]) {
    ::setenv("KESTRANE_COM2", "/nonexistent/parag-com2", 1);
    // A file of this run's own: a fixed name in the shared temporary
    // directory could be another user's file or link.
    QTemporaryFile styleSheet(QDir::tempPath() + QStringLiteral("/parag-start-XXXXXX.qss"));
    if (!styleSheet.open() || styleSheet.write("QWidget { background: red; }") < 0 ||
        !styleSheet.flush()) {
        std::fprintf(stderr, "FAIL: cannot write a style sheet under %s\n",
                     qPrintable(QDir::tempPath()));
        return 1;
    }
    QByteArray sheetPath = styleSheet.fileName().toLocal8Bit();
    char reverse[] = "-reverse", style[] = "-style", windows[] = "windows", sheet[] = "-stylesheet",
         platform[] = "-platform", minimal[] = "minimal";
    char *arguments[] = {argv[0],          reverse,  style,   windows, sheet,
                         sheetPath.data(), platform, minimal, nullptr};
    const int result = runParag(8, arguments);

    if (result != 0) {
        failures << QStringLiteral("exit code %1").arg(result);
    }
    for (const QString &failure : failures) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(failure));
    }
    std::fprintf(stderr, "%s\n", failures.isEmpty() ? "PASS" : "FAILED");
    return failures.isEmpty() ? 0 : 1;
}
