#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace licht {

// Where a window goes whose frame (title bar and borders included) is `frame` large and whose
// frame's top-left corner asks to be at `requested`, on a screen whose free area is
// `available`, all in device-independent pixels, which the screen shows `ratio` device pixels
// wide. Where the whole frame fits at `requested` it stays there; otherwise each axis moves by
// the least that brings the frame inside. A frame larger than the area keeps its top-left
// corner, and with it the title bar, on the screen. An empty area leaves the request as it is.
QPoint placeWindow(const QPoint& requested, const QSize& frame, const QRect& available,
                   qreal ratio = 1.0);

} // namespace licht
