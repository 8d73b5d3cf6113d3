#pragma once

namespace licht {

// Makes the window's own controls readable by a screen reader: labels and panels are named
// by their captions, the lamp by "Lampe" with its state as description, the picture as a
// graphic. Each of those controls calls this when it is made, so the interfaces exist
// whichever way the control came about, also under a later application object (Qt drops
// the registration when one ends). Calling it again does nothing.
void installAccessibleInterfaces();

} // namespace licht
