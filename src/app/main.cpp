#include "application.h"
#include "gtkbridge.h"
#include "startguard.h"
#include "tflicht.h"

int main(int argc, char* argv[])
{
    // Until the toolkit is up, a failure to reach the display ends the program with one line
    // that names its cause.
    licht::StartGuard guard;
    licht::keepGtkOffTheAccessibilityBus();
    licht::Application app(argc, argv);
    guard.release();
    return app.run([&app]() -> QWidget* {
        TFLicht* window = createFLicht();
        // The error box runs inside the failed handler's report: until the user has answered
        // it, no handler of the window runs.
        QObject::connect(window, &TFLicht::handlerFailed, &app, &licht::Application::reportError,
                         Qt::DirectConnection);
        return window;
    });
}
