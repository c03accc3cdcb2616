#include "app/RunParag.h"

#include "app/ParagApplication.h"
#include "app/PlatformStartCheck.h"
#include "ui/TForm1.h"

int runParag(int argc, char *argv[]) {
    static char fallbackName[] = "parag";
    // Without a window system Qt would abort: say what is missing and exit.
    parag_app::PlatformStartCheck platformCheck;
    ParagApplication app(argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName);
    platformCheck.platformStarted();
    // The window's close box only asks the application to end.
    app.setQuitOnLastWindowClosed(false);

    TForm1 form;
    form.show();
    return app.exec();
}
