#pragma once

namespace licht {

// On a GNOME desktop the toolkit loads its GTK platform theme, and GTK, once loaded, puts an
// accessibility bridge of its own on the bus: a screen reader would then meet a second
// "licht" with nothing in it beside the real one, which the toolkit's own bridge serves.
// GTK's bridge stays away where NO_AT_BRIDGE is set, which the toolkit's bridge does not
// read. So it is set, before the application object exists, unless the user's environment
// already says something about it.
void keepGtkOffTheAccessibilityBus();

} // namespace licht
