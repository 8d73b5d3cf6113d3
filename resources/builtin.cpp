#include "resources/builtin.h"

#include <QtGlobal>

// Outside any namespace: the registration function is declared where it is used.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

void licht::registerBuiltInData()
{
    initResources();
}
