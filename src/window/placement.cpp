#include "placement.h"

#include "frameextents.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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

PlacedWindow::PlacedWindow(QPoint layoutPosition, QWidget* parent)
    : QWidget(parent), layoutPosition_(layoutPosition)
{
    move(layoutPosition_);
}

void PlacedWindow::setVisible(bool visible)
{
    // Where the window manager tells the frame beforehand, the window is placed by it, and
    // needs no second move once framed: some managers take a move of a framed window that is
    // taller than the screen as one of the client area and push the title bar off the top.
    // Otherwise it is placed by its own size: a frame only adds to that, so a window that fits
    // at its layout position keeps it.
    const bool first = visible && stage_ == Stage::beforeShow;
    if (first) {
        stage_ = Stage::awaitingFrame;
        frameAhead_ = frameExtentsOfNewWindows(devicePixelRatioF());
        placed_ = placeFor(layoutPosition_, size());
        if (placed_ != pos())
            move(placed_);
    }
    const QSize built = size();
    QWidget::setVisible(visible);
    if (first)
        followGeometryOption(built);
}

void PlacedWindow::followGeometryOption(QSize built)
{
    // The toolkit's -qwindowgeometry (or -geometry) option takes effect as the window first
    // shows, after it was placed. A position given there is the user's own: the frame opens
    // there, whether or not it fits, as window managers keep a position the user gave, and
    // it is not fitted once framed either. A size alone keeps the layout position, but leaves
    // the toolkit asking for the client area's corner there rather than the frame's. The
    // client area is then asked for where the frame puts it; a manager that said nothing of
    // its frame is asked for the frame's corner, which not every manager takes as such once
    // the window is mapped.
    QWindow* native = windowHandle();
    if (!native)
        return;
    const QPoint asked = native->framePosition();
    if (asked != placed_) {
        placed_ = asked;
        stage_ = Stage::done;
    } else if (native->size() != built) {
        placed_ = placeFor(layoutPosition_, native->size());
        if (frameAhead_)
            native->setPosition(placed_ + QPoint(frameAhead_->left(), frameAhead_->top()));
        else
            native->setFramePosition(placed_);
    }
}

void PlacedWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager that frames the window moves the client area into the frame; from then
    // on the frame's size is known. Only where the window still stands where it was put, and
    // its frame sticks out of the screen, is it moved once more, by the least that brings it
    // in. A window that the window manager or the user has put elsewhere stays there: this
    // runs once, and even run again it would find the window moved away from placed_.
    if (stage_ != Stage::awaitingFrame || frameGeometry().size() == size())
        return;
    stage_ = Stage::done;
    if (pos() != placed_)
        return;
    placed_ = placeFor(placed_, size());
    if (placed_ != pos())
        move(placed_);
}

QPoint PlacedWindow::placeFor(QPoint from, QSize client) const
{
    QScreen* target = QGuiApplication::screenAt(from);
    if (!target)
        target = screen();
    if (!target)
        return from;
    // The frame as far as it is known: drawn already, or as the window manager said it would
    // be; before either, the client area alone.
    QSize frame = client + (frameGeometry().size() - size());
    if (frameGeometry().size() == size() && frameAhead_)
        frame = client.grownBy(*frameAhead_);
    return placeWindow(from, frame, target->availableGeometry(), target->devicePixelRatio());
}

} // namespace licht
