#include "app/application.h"
#include "app/nodisplay.h"
#include "window/tflicht.h"

int main(int argc, char* argv[])
{
    licht::beginDisplayGuard();
    licht::Application app(argc, argv);
    licht::endDisplayGuard();
    return app.run(createFLicht);
}
