#include "app/application.h"
#include "app/startguard.h"
#include "window/tflicht.h"

int main(int argc, char* argv[])
{
    // Until the toolkit is up, a failure to reach the display ends the program with one line
    // that names its cause.
    licht::StartGuard guard;
    licht::Application app(argc, argv);
    guard.release();
    return app.run(createFLicht);
}
