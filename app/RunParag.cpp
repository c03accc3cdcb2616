#include "app/RunParag.h"

#include "app/ParagApplication.h"
#include "app/PlatformStartCheck.h"
#include "sequences/TextField.h"
#include "ui/ErrorBox.h"
#include "ui/TForm1.h"

int runParag(int argc, char *argv[]) {
    static char fallbackName[] = "parag";
    // Without a window system Qt would abort: say what is missing and exit.
    parag_app::PlatformStartCheck platformCheck;
    ParagApplication app(argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName);
    platformCheck.platformStarted();
    // The window's close box only asks the application to end.
    app.setQuitOnLastWindowClosed(false);

    // Names go to the printer in its code page or not at all; say so at once
    // when this Qt cannot write that code page.
    const QString codePageProblem = text_field::PrinterCodePageProblem();
    if (!codePageProblem.isEmpty()) {
        showErrorBox(codePageProblem);
    }

    TForm1 form;
    form.show();
    return app.exec();
}
