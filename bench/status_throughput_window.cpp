// status-throughput-window: the real window of the bench, driven line by line
// by status-throughput over its standard input, so that the window runs in a
// process of its own, on the platform given by QT_QPA_PLATFORM (offscreen, or
// xcb under a virtual display). Each command opens the port through the
// window's own "&Inicjuj", runs "&Test Bajtu Statusu", closes the port with
// "&Zamknij" and answers with one line of figures:
//
//   round PATH BAUD MS        -> round REQUESTS NEGATIVE SECONDS THREAD_CPU PROCESS_CPU
//       a run stopped by a single-shot timer after MS milliseconds;
//   long PATH CHECKPOINT N    -> long REQUESTS SECONDS THREAD_CPU PROCESS_CPU
//                                CHECKPOINT_REQUESTS HWM_KB RSS_KB HWM_KB RSS_KB
//       a run stopped at the first refresh of "nr testu" at or past N
//       requests, with the memory read at the first refresh past CHECKPOINT;
//   soak PATH N               -> soak SECONDS LICZNIK OK NAK TODB ZLAODP BLEDY TNAD
//                                NEGATYWNE HWM_BEFORE HWM_AFTER RSS_BEFORE RSS_AFTER
//       a run stopped at the first refresh of "wyników pozytywnych" at or past
//       N requests, so that every counter field is exact.
//
// A command that cannot be carried out answers "error TEXT". The figures of a
// run are read from its fields: at its end the run shows its final counts.
#include "LineFigures.h"
#include "harness/line_window.h"

#include "app/ParagApplication.h"
#include "ui/TForm1.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t fieldValue(const QLineEdit *field) {
    return field->text().toULongLong();
}

struct RunFigures {
    double seconds = 0;
    double threadCpu = 0;
    double processCpu = 0;
};

// "&Test Bajtu Statusu", which returns when the run has been stopped.
RunFigures runTest(TForm1 &form) {
    RunFigures figures;
    const double threadBefore = threadCpuSeconds();
    const double processBefore = processCpuSeconds();
    const auto start = Clock::now();
    form.StartBajt->trigger();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.threadCpu = threadCpuSeconds() - threadBefore;
    figures.processCpu = processCpuSeconds() - processBefore;
    return figures;
}

void stopSoon(TForm1 &form) {
    QMetaObject::invokeMethod(
        &form, [&form] { form.Stop->trigger(); }, Qt::QueuedConnection);
}

std::string timedRound(TForm1 &form, int milliseconds) {
    QTimer::singleShot(milliseconds, &form, [&form] { form.Stop->trigger(); });
    const RunFigures run = runTest(form);
    std::ostringstream out;
    out << "round " << fieldValue(form.EditLicznik) << ' ' << fieldValue(form.EditStatusBe) << ' '
        << run.seconds << ' ' << run.threadCpu << ' ' << run.processCpu;
    return out.str();
}

// The run, stopped at the first refresh of watched at which "nr testu" shows
// requests or more; atRefresh sees the count of every refresh before that.
RunFigures runToCount(TForm1 &form, const QLineEdit *watched, std::uint64_t requests,
                      const std::function<void(std::uint64_t shown)> &atRefresh = {}) {
    bool stopAsked = false;
    const auto connection = QObject::connect(watched, &QLineEdit::textChanged, &form, [&] {
        const std::uint64_t shown = fieldValue(form.EditLicznik);
        if (atRefresh) {
            atRefresh(shown);
        }
        if (!stopAsked && shown >= requests) {
            stopAsked = true;
            stopSoon(form);
        }
    });
    const RunFigures run = runTest(form);
    QObject::disconnect(connection);
    return run;
}

std::string longRun(TForm1 &form, std::uint64_t checkpoint, std::uint64_t requests) {
    std::uint64_t checkpointRequests = 0;
    MemoryFigures atCheckpoint;
    const RunFigures run = runToCount(form, form.EditLicznik, requests, [&](std::uint64_t shown) {
        if (checkpointRequests == 0 && shown >= checkpoint && shown > 0) {
            checkpointRequests = shown;
            atCheckpoint = readMemoryFigures();
        }
    });
    const MemoryFigures atEnd = readMemoryFigures();
    std::ostringstream out;
    out << "long " << fieldValue(form.EditLicznik) << ' ' << run.seconds << ' ' << run.threadCpu
        << ' ' << run.processCpu << ' ' << checkpointRequests << ' ' << atCheckpoint.peakKb << ' '
        << atCheckpoint.residentKb << ' ' << atEnd.peakKb << ' ' << atEnd.residentKb;
    return out.str();
}

std::string soak(TForm1 &form, std::uint64_t requests) {
    const MemoryFigures before = readMemoryFigures();
    // The run's start clears the fields too; only a refresh counts.
    const RunFigures run = runToCount(form, form.EditStatusOK, requests);
    const MemoryFigures after = readMemoryFigures();
    std::ostringstream out;
    out << "soak " << run.seconds;
    for (const QLineEdit *field :
         {form.EditLicznik, form.EditStatusOK, form.EditNak, form.EditTOdb, form.EditZlaOdp,
          form.EditBledy, form.EditTNad, form.EditStatusBe}) {
        out << ' ' << fieldValue(field);
    }
    out << ' ' << before.peakKb << ' ' << after.peakKb << ' ' << before.residentKb << ' '
        << after.residentKb;
    return out.str();
}

std::string carryOut(TForm1 &form, const std::string &line) {
    std::istringstream in(line);
    std::string command;
    std::string path;
    in >> command >> path;
    if (command == "round") {
        int baud = 0;
        int milliseconds = 0;
        if (!(in >> baud >> milliseconds)) {
            return "error round PATH BAUD MS";
        }
        if (!harness::openPortOn(form, path, baud)) {
            return "error the window did not open " + path;
        }
        std::string answer = timedRound(form, milliseconds);
        form.ZamknijPort->trigger();
        return answer;
    }
    if (command == "long" || command == "soak") {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        if (!(in >> first) || (command == "long" && !(in >> second))) {
            return "error " + command + " PATH N";
        }
        if (!harness::openPortOn(form, path)) {
            return "error the window did not open " + path;
        }
        std::string answer = command == "long" ? longRun(form, first, second) : soak(form, first);
        form.ZamknijPort->trigger();
        return answer;
    }
    return "error unknown command " + command;
}

} // namespace

int main(int argc, char **argv) {
    static char fallbackName[] = "status-throughput-window";
    harness::quietOffscreenWarnings();
    // The program's own application object, as the bench starts it.
    ParagApplication app(argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName);
    app.setQuitOnLastWindowClosed(false);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << carryOut(form, line) << std::endl;
    }
    return 0;
}
