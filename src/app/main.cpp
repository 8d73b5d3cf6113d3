#include "application.h"
#include "tflicht.h"

int main(int argc, char* argv[])
{
    licht::Application::keepGtkOffTheAccessibilityBus();
    licht::Application app(argc, argv);
    return app.run([&app]() -> QWidget* {
        TFLicht* window = createFLicht();
        // The error box runs inside the failed handler's report: until the user has answered
        // it, no handler of the window runs.
        QObject::connect(window, &TFLicht::handlerFailed, &app, &licht::Application::reportError,
                         Qt::DirectConnection);
        return window;
    });
}
