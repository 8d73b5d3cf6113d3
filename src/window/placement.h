#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

namespace licht {

// Where a window goes whose frame (title bar and borders included) is `frame` large and whose
// frame's corner asks to be at `requested`, on a screen whose free area is `available`, all in
// device-independent pixels at `ratio` device pixels to one. Each axis moves by the least that
// brings the frame inside; a frame larger than the area keeps its top-left corner, and with it
// the title bar, on the screen. An empty area leaves the request as it is.
QPoint placeWindow(const QPoint& requested, const QSize& frame, const QRect& available,
                   qreal ratio = 1.0);

// Whether a window of client area `client` at `requested` fits on `available` with any frame a
// window manager may put around it; then the manager need not be asked for its frame.
bool fitsWithAnyFrame(const QPoint& requested, const QSize& client, const QRect& available,
                      qreal ratio = 1.0);

// A top-level window that opens with its frame's corner at its layout position, or as near to
// it as the whole frame fits on the screen. It places itself from setVisible(), before the
// first show makes the native window: until then a position means the frame's corner,
// afterwards the client area's, and no event comes earlier.
class PlacedWindow : public QWidget
{
    Q_OBJECT

public:
    PlacedWindow(QPoint layoutPosition, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    QPoint placeFor(QPoint from, QSize client) const;
    bool fitsWithAnyFrameAt(QPoint from, QSize client) const;
    void askForFrame();
    void followGeometryOption(QSize built);
    bool stillWherePut() const;

    const QPoint layoutPosition_;
    enum class Stage { beforeShow, awaitingFrame, done };
    Stage stage_ = Stage::beforeShow;
    // Where the frame's corner was put, the last time this window moved itself.
    QPoint placed_;
    // The frame the window manager said, before the window showed, it would put around it.
    std::optional<QMargins> promisedFrame_;
    bool frameAsked_ = false;
};

} // namespace licht
