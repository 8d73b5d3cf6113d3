#pragma once

#include <QMargins>
#include <QtGlobal>

#include <optional>

namespace licht {

// The frame the X11 window manager puts around a new top-level window, in device-independent
// pixels at `ratio` device pixels to one; nothing where that is not X11, no manager runs or it
// does not answer at once. It asks about a window of its own: the caller's, once it has a
// native window, would take a move as one of its client area.
std::optional<QMargins> frameExtentsOfNewWindows(qreal ratio);

} // namespace licht
