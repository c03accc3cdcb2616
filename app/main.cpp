// The bench's entry point: the application object, the main window Form1, and
// the main event loop until the application is asked to end.
#include "ui/Parag.h"
#include "ui/TForm1.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The window's close box only asks the application to end.
    app.setQuitOnLastWindowClosed(false);

    TForm1 form;
    Parag::Form1 = &form;
    form.show();
    const int result = app.exec();
    Parag::Form1 = nullptr;
    return result;
}
