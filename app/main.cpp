// Brindlemark's entry point: start-up defaults, the window through the
// composition root, the event loop. The exit status is the event loop's.
#include "app/ApplicationRoot.h"
#include "app/StartUp.h"
#include "app/defaults/UserDefaults.h"
#include "app/platform/TerminationSignals.h"
#include "app/window/MainWindowController.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace brindlemark::app;

    QApplication application(argc, argv);
    applyApplicationIdentity();
    // Only the application's own quit path ends the run (it waits for work in hand).
    QApplication::setQuitOnLastWindowClosed(false);

    UserDefaults defaults(defaultSettingsFilePath());
    const QString problem = startUp(application, defaults);
    if (!problem.isEmpty()) std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());

    ApplicationRoot root({&defaults, nullptr, nullptr});
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &root.mainWindowController(),
                     &MainWindowController::terminate);

    root.mainWindow().show();
    return QApplication::exec();
}
