#pragma once

namespace licht {

// Set to true on a widget that takes no focus from Tab or clicks but may be reached by the
// buttons' arrow keys. The panels set it; the buttons and a screen reader look for it.
inline constexpr char arrowStopProperty[] = "arrowStop";

} // namespace licht
