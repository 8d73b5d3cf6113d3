#include "placement.h"

#include "frameextents.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// The largest frame counted on, in device-independent pixels. The frames of X11 window
// managers are a title bar of about 20 to 40 pixels and borders of 0 to 8 pixels on the
// other sides; a manager that scales its frame for a dense screen while the toolkit runs at
// scale 1 doubles that. Twice as much again is allowed on each side, so that only a window
// with room to spare opens without asking: one near the edge of its screen asks, and is
// placed by the frame it is told.
constexpr QMargins kLargestFrame(32, 96, 32, 32);

QScreen* screenFor(QPoint from, const QWidget& window)
{
    QScreen* target = QGuiApplication::screenAt(from);
    return target ? target : window.screen();
}

} // namespace

bool fitsWithAnyFrame(const QPoint& requested, const QSize& client, const QRect& available,
                      qreal ratio)
{
    const int allowance = roundingAllowance(ratio);
    const QSize frame = client.grownBy(kLargestFrame) + QSize(allowance, allowance);
    return available.contains(QRect(requested, frame));
}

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
        // A manager that offers to tell the frame and then says nothing (stopped, or busy
        // starting) is waited for a moment; a window that fits with any frame does not wait.
        if (!fitsWithAnyFrameAt(layoutPosition_, size()))
            askForFrame();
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
        // Here the frame's left and top borders place the client area, whatever the room.
        askForFrame();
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
    if (!stillWherePut())
        return;
    placed_ = placeFor(placed_, size());
    if (placed_ != pos())
        move(placed_);
}

bool PlacedWindow::stillWherePut() const
{
    // At a scale that is not a whole number the toolkit rounds the framed window's position
    // and its frame's margins each on its own, so a window that the manager framed where it
    // was put can come back a pixel away from there; a pixel more is a move of the manager's
    // or the user's.
    const qreal ratio = devicePixelRatioF();
    const int slack = qFuzzyCompare(ratio, std::round(ratio)) ? 0 : 1;
    const QPoint off = pos() - placed_;
    return std::abs(off.x()) <= slack && std::abs(off.y()) <= slack;
}

bool PlacedWindow::fitsWithAnyFrameAt(QPoint from, QSize client) const
{
    const QScreen* target = screenFor(from, *this);
    return target &&
           fitsWithAnyFrame(from, client, target->availableGeometry(), target->devicePixelRatio());
}

void PlacedWindow::askForFrame()
{
    if (frameAsked_)
        return;
    frameAsked_ = true;
    frameAhead_ = frameExtentsOfNewWindows(devicePixelRatioF());
}

QPoint PlacedWindow::placeFor(QPoint from, QSize client) const
{
    QScreen* target = screenFor(from, *this);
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
