/*
 * Gives one environment variable a default for this process.
 */
#include "gtkbridge.h"

#include <QByteArray>
#include <QtGlobal>

namespace licht {

void keepGtkOffTheAccessibilityBus()
{
    // Even an empty value counts as set and stays.
    if (!qEnvironmentVariableIsSet("NO_AT_BRIDGE"))
        qputenv("NO_AT_BRIDGE", QByteArrayLiteral("1"));
}

} // namespace licht
