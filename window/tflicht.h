#pragma once

#include "window/widgets/button.h"
#include "window/widgets/label.h"
#include "window/widgets/panel.h"
#include "window/widgets/picturebox.h"
#include "window/widgets/shape.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

// The one window: a lamp with its switch, the time of day and an alarm. The controls come
// from the form; the three flags are the light state, and every handler changes them and
// brings the display up to date.
//
// The names are the form designer's. The class is T (a type) F (a form) Licht, its one
// object FLicht. A control's name joins a prefix for its kind (Bt button, Pn panel, Lb
// label, Shp shape) to a German abbreviation of what it stands for: An and Aus switch the
// lamp on and off, Ende ends the program, L is the lamp, Tz the time of day (Tageszeit).
// The picture kept the designer's default name, Image1. The light state (ISLICHT, ISTAG,
// ISALARM) and REFRESH are written in capitals. A handler is named after its control and
// the event it handles: BtAnClick, PnTzMouseDown, Image1DblClick, and FormCreate for the
// creation of the window itself.
class TFLicht : public QWidget
{
    Q_OBJECT

public:
    explicit TFLicht(QWidget* parent = nullptr);
    ~TFLicht() override;

    // The nine controls, each the one of the same name in the form.
    Button* BtAn = nullptr;
    Button* BtAus = nullptr;
    Button* BtEnde = nullptr;
    PictureBox* Image1 = nullptr;
    Label* LbTz = nullptr;
    Label* LbL = nullptr;
    Panel* PnL = nullptr;
    Panel* PnTz = nullptr;
    Shape* ShpL = nullptr;

    bool ISLICHT = false; // the lamp is switched on
    bool ISTAG = false;   // it is day: a mouse button is held down on "Tageszeit"
    bool ISALARM = false; // the alarm has been raised; it stays

    // Redraws colours, texts, lamp and picture from ISLICHT and ISTAG. A failed picture
    // load ends it at the load, with the steps before it in effect.
    void REFRESH();

    void setVisible(bool visible) override;

    // The handlers. None of them catches anything: an error ends a handler at the failing
    // step and is reported where the window's events are bound to them (tflicht.cpp).
    // FormCreate runs last in the constructor; an error there fails the construction.
    void FormCreate();
    void BtAnClick();
    void BtAusClick();
    void BtEndeClick();
    void Image1DblClick();
    void PnTzMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void PnTzMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

signals:
    // An error left a handler and ended it at the failing step; `message` is its text. The
    // receiver puts it before the user and returns when the program is to go on; it need not
    // return at all. Until it has returned no handler of the window runs. With nothing
    // connected the error is only logged.
    void handlerFailed(const QString& message);

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    // The door through which every event reaches its handler, and the binding of an event
    // to a handler through it (tflicht.cpp).
    template <typename Handler> void deliver(const Handler& handler) noexcept;
    template <typename Control, typename Signal, typename... Args>
    void bind(Control* control, Signal signal, void (TFLicht::*handler)(Args...));

    // Where the window's top-left corner goes when it first shows, where the screen has room.
    static constexpr QPoint layoutPosition{1018, 128};

    // Where the frame's corner goes for a window whose client area is `client` large and
    // whose frame asks to be at `from`: moved by the least that puts the frame, as far as it
    // is known, wholly on the free area of the screen that holds `from`.
    QPoint placeFor(QPoint from, QSize client) const;
    void createHandingIconOnce();
    void followGeometryOption(QSize built);
    void showAlarm();
    void setPanelColor(QRgb color);
    void setTextColor(QRgb color);

    // Placing happens when the window first shows, and at most once more, as soon as the window
    // manager has put its frame around it, whose size is unknown before; and that second time
    // only while the window still stands where it was put.
    enum class Placement { beforeShow, awaitingFrame, done };
    Placement placement_ = Placement::beforeShow;
    // Where the frame's corner was put, the last time this window moved itself.
    QPoint placed_;
    // The frame the window manager said it would put around the window, before it showed.
    std::optional<QMargins> frameAhead_;

    // Set while an error of a handler is before the user.
    bool reporting_ = false;
};

// The main window, set while it is being built so that its construction can already use it.
extern TFLicht* FLicht;

// Builds the main window; on failure FLicht is cleared and the error propagates.
QWidget* createFLicht();
