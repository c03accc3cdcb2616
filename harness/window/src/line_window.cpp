/*
 * Joins one emulator and one window into a printer connection driven through the window's own
 * controls. start() makes the emulator first, because opening the port needs its device path.
 * stop() goes the other way and can be repeated.
 */
#include "harness/line_window.h"

#include "ui/TForm1.h"

#include <QAction>
#include <QComboBox>
#include <QtGlobal>

namespace harness {

bool openPortOn(TForm1 &form, const std::string &device, int baud) {
    // Set before the trigger, since the open looks the device up under this name.
    qputenv("KESTRANE_COM2", QByteArray::fromStdString(device));
    form.CBPredkosc->setCurrentText(QString::number(baud));
    form.InicjujPort->trigger();
    return form.session().portOpened();
}

LineWindow::~LineWindow() {
    stop();
}

EmulatorProcess &LineWindow::startEmulator(std::vector<std::string> args) {
    emulator_.reset(); // its line is gone before the new one is made
    emulator_ = std::make_unique<EmulatorProcess>(std::move(args));
    return *emulator_;
}

bool LineWindow::showWindow() {
    form_.reset();
    quietOffscreenWarnings();
    form_ = std::make_unique<TForm1>();
    return showForm(*form_);
}

bool LineWindow::start(std::vector<std::string> args) {
    startEmulator(std::move(args));
    return showWindow() && openPortOn(*form_, emulator_->path());
}

void LineWindow::stop() {
    if (form_) {
        // The port is closed while the emulator still holds the other end of the line.
        form_->ZamknijPort->trigger();
        form_.reset();
    }
    emulator_.reset();
    qunsetenv("KESTRANE_COM2");
}

} // namespace harness
