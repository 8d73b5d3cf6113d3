#pragma once

#include <QMargins>
#include <QtGlobal>

#include <optional>

namespace licht {

// The frame that the X11 window manager puts around a new top-level window, as the manager
// tells it when asked (_NET_REQUEST_FRAME_EXTENTS) about an unmapped window of its own, in
// device-independent pixels of a screen that shows `ratio` device pixels to one. Nothing
// where the window system is not X11, no window manager runs, or the manager does not answer
// at once. The window that asks is not the caller's, whose place is still to be set: a
// widget whose native window exists takes a move as one of its client area.
std::optional<QMargins> frameExtentsOfNewWindows(qreal ratio);

} // namespace licht
