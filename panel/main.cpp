// printer-panel: the printer on the desk, for a running printer-emulator
// started with --control PATH.
#include "DefaultControlPath.h"
#include "PrinterPanel.h"
#include "QtOwnTexts.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char **argv) {
    // Has to exist before any widget is made, and it keeps the arguments that the parser reads
    // below.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("printer-panel"));
    qt_own_texts::installQtOwnTexts(&app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a running printer-emulator through its control channel: the paper with every "
        "printout, the status byte, the printer's conditions, the faults, the tally and the "
        "last requests."));
    parser.addHelpOption();
    // The same default path goes into the help text and into the option, so parser.value(control)
    // returns it when --control is not given.
    const QCommandLineOption control(
        QStringLiteral("control"),
        QStringLiteral("The emulator's control socket (default: %1).").arg(defaultControlPath()),
        QStringLiteral("PATH"), defaultControlPath());
    parser.addOption(control);
    // Ends the program itself after --help or an unknown option, so the panel is built only for a
    // command line that parsed.
    parser.process(app);
    PrinterPanel panel(parser.value(control));
    panel.resize(820, 640);
    panel.show();
    return QApplication::exec();
}
