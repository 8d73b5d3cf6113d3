#include "window/placement.h"

#include <algorithm>
#include <cmath>

namespace licht {

namespace {

// One axis: the start of a run of `length` pixels, moved as little as possible into the run
// of `span` pixels beginning at `first`; where it cannot fit, it begins where the span does.
int placeAxis(int wanted, int length, int first, int span)
{
    const int lastFitting = first + span - length;
    return std::max(first, std::min(wanted, lastFitting));
}

// At a scale other than 1 the toolkit rounds the screen's area, the window's position and size
// and the frame's margins to whole device-independent pixels, each on its own, and the frame
// can come out up to (ratio + 1) device pixels larger on the screen than it adds up to here.
// The frame is counted that much larger, so that it never sticks out by a pixel.
int roundingAllowance(qreal ratio)
{
    if (!(ratio > 0) || qFuzzyCompare(ratio, 1.0))
        return 0;
    return int(std::ceil((ratio + 1) / ratio));
}

} // namespace

QPoint placeWindow(const QPoint& requested, const QSize& frame, const QRect& available, qreal ratio)
{
    if (available.isEmpty())
        return requested;
    const int allowance = roundingAllowance(ratio);
    return {
        placeAxis(requested.x(), frame.width() + allowance, available.left(), available.width()),
        placeAxis(requested.y(), frame.height() + allowance, available.top(), available.height())};
}

} // namespace licht
