// printer-panel: the printer on the desk, for a running printer-emulator
// started with --control PATH.
#include "PrinterPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("printer-panel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a running printer-emulator through its control channel: the paper with every "
        "printout, the status byte, the printer's conditions, the faults, the tally and the "
        "last requests."));
    parser.addHelpOption();
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("The emulator's control socket."),
                                     QStringLiteral("PATH"));
    parser.addOption(control);
    parser.process(app);
    if (!parser.isSet(control) || parser.value(control).isEmpty()) {
        std::fprintf(stderr, "printer-panel: --control PATH is needed (the socket given to "
                             "printer-emulator --control)\n");
        return 2;
    }
    PrinterPanel panel(parser.value(control));
    panel.resize(900, 640);
    panel.show();
    return QApplication::exec();
}
