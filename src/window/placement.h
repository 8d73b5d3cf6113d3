#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

namespace licht {

// Where a window goes whose frame (title bar and borders included) is `frame` large and whose
// frame's top-left corner asks to be at `requested`, on a screen whose free area is
// `available`, all in device-independent pixels, which the screen shows `ratio` device pixels
// wide. Where the whole frame fits at `requested` it stays there; otherwise each axis moves by
// the least that brings the frame inside. A frame larger than the area keeps its top-left
// corner, and with it the title bar, on the screen. An empty area leaves the request as it is.
QPoint placeWindow(const QPoint& requested, const QSize& frame, const QRect& available,
                   qreal ratio = 1.0);

// Whether a window whose frame's corner asks to be at `requested` and whose client area is
// `client` large fits wholly on the free area `available` (all as placeWindow takes them)
// with any frame a window manager may put around it: then the frame cannot change where it
// opens, and the manager need not be asked for it.
bool fitsWithAnyFrame(const QPoint& requested, const QSize& client, const QRect& available,
                      qreal ratio = 1.0);

// A top-level window that opens with its frame's corner at its layout position, where the
// screen has room, and otherwise as near to it as the whole frame fits. It is placed once,
// as it first shows, and at most once more, as soon as the window manager has put its frame
// around it, whose size may be unknown before; a window that the window manager, one of its
// rules or the user has put elsewhere stays there.
//
// Placing has to happen before the first show makes the native window: until then a position
// means the corner of the frame, afterwards that of the client area. No event comes before
// the native window is made, so the window is placed from its own setVisible().
class PlacedWindow : public QWidget
{
    Q_OBJECT

public:
    PlacedWindow(QPoint layoutPosition, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    // Where the frame's corner goes for a window whose client area is `client` large and
    // whose frame asks to be at `from`: moved by the least that puts the frame, as far as it
    // is known, wholly on the free area of the screen that holds `from`.
    QPoint placeFor(QPoint from, QSize client) const;
    // Whether the frame cannot change where the window opens: it fits with any frame.
    bool fitsWithAnyFrameAt(QPoint from, QSize client) const;
    // Asks the window manager for the frame it will draw, once.
    void askForFrame();
    void followGeometryOption(QSize built);
    // Whether the window stands where it was last put, as far as the toolkit's rounding tells.
    bool stillWherePut() const;

    const QPoint layoutPosition_;
    enum class Stage { beforeShow, awaitingFrame, done };
    Stage stage_ = Stage::beforeShow;
    // Where the frame's corner was put, the last time this window moved itself.
    QPoint placed_;
    // The frame the window manager said it would put around the window, before it showed.
    std::optional<QMargins> frameAhead_;
    bool frameAsked_ = false;
};

} // namespace licht
