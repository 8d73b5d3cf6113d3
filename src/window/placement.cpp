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

// One axis of placeWindow(); a run longer than the span begins where the span does.
int placeAxis(int wanted, int length, int first, int span)
{
    const int lastFitting = first + span - length;
    return std::max(first, std::min(wanted, lastFitting));
}

// At a scale other than 1 the toolkit rounds the screen's area, the window's position and size
// and the frame's margins each on its own, so the frame can come out up to (ratio + 1) device
// pixels larger on the screen than it adds up to here; it is counted that much larger.
int roundingAllowance(qreal ratio)
{
    if (!(ratio > 0) || qFuzzyCompare(ratio, 1.0))
        return 0;
    return int(std::ceil((ratio + 1) / ratio));
}

// The largest frame counted on, in device-independent pixels: ample for X11 window managers,
// even one that scales its frame for a dense screen while the toolkit runs at scale 1. Too
// large, it costs a question to the manager; too small, a frame could open off the screen.
constexpr QMargins largestFrame(32, 96, 32, 32);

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
    const QSize frame = client.grownBy(largestFrame) + QSize(allowance, allowance);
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
    // Placed by the frame the manager tells beforehand, the window needs no second move once
    // framed: some managers take a move of a framed window taller than the screen as one of the
    // client area and push the title bar off the top. Where no frame is told, the window's own
    // size places it: a frame only adds to that.
    const bool first = visible && stage_ == Stage::beforeShow;
    if (first) {
        stage_ = Stage::awaitingFrame;
        // A manager that offers to tell the frame and then says nothing (stopped, or busy
        // starting) is waited for a moment; a window that fits with any frame never waits.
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
    // The toolkit's -qwindowgeometry (or -geometry) takes effect as the window first shows,
    // after it was placed. A position given there is the user's own and is kept, fitting or not.
    // A size alone leaves the toolkit asking for the client area's corner at the layout
    // position, so the client area is asked for where the frame puts it; without a told frame
    // the frame's corner is asked for, which not every manager takes as such once mapped.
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
        if (promisedFrame_)
            native->setPosition(placed_ + QPoint(promisedFrame_->left(), promisedFrame_->top()));
        else
            native->setFramePosition(placed_);
    }
}

void PlacedWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Framing the window moves the client area into the frame, whose size is then known. Only
    // a window that still stands where it was put is moved once more, by the least that brings
    // its frame onto the screen: one the window manager, its rules or the user put elsewhere
    // stays there.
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
    // At a scale that is not a whole number the toolkit's rounding can bring a window back a
    // pixel from where it was put; a pixel more is a move of the manager's or the user's.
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
    promisedFrame_ = frameExtentsOfNewWindows(devicePixelRatioF());
}

QPoint PlacedWindow::placeFor(QPoint from, QSize client) const
{
    QScreen* target = screenFor(from, *this);
    if (!target)
        return from;
    // The frame as far as it is known: drawn already, or as promised; before either, none.
    QSize frame = client + (frameGeometry().size() - size());
    if (frameGeometry().size() == size() && promisedFrame_)
        frame = client.grownBy(*promisedFrame_);
    return placeWindow(from, frame, target->availableGeometry(), target->devicePixelRatio());
}

} // namespace licht
