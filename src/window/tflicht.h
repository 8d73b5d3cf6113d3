#pragma once

#include "panel.h"
#include "placement.h"
#include "ui_tflicht.h"

#include <QColor>
#include <QPoint>
#include <QString>

// The one window: a lamp with its switch, the time of day and an alarm. The nine controls
// are the form's (tflicht.ui); the three flags are the light state, which every handler
// changes and REFRESH shows. The names are the form designer's: a kind prefix (Bt, Pn, Lb,
// Shp) and a German abbreviation (An, Aus, Ende, L for the lamp, Tz for Tageszeit); handlers
// are named after their control and event.
//
// The state's colours are the window's own, painted by the window and its controls from
// properties it sets; the palettes stay the theme's, so a theme change leaves the look alone.
class TFLicht : public licht::PlacedWindow, public Ui::TFLicht, public PanelGround
{
    Q_OBJECT

public:
    explicit TFLicht(QWidget* parent = nullptr);
    ~TFLicht() override;

    // The window's background; invalid until a handler first sets it: the theme's.
    QColor color() const override { return color_; }
    void setColor(const QColor& color);

    bool ISLICHT = false; // the lamp is switched on
    bool ISTAG = false;   // it is day: a mouse button is held down on "Tageszeit"
    bool ISALARM = false; // the alarm has been raised; it stays

    // Redraws colours, texts, lamp and picture from ISLICHT and ISTAG. A failed picture
    // load ends it at the load, with the steps before it in effect.
    void REFRESH();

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
    // return at all. Until it has returned no handler of the window runs.
    void handlerFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The door through which every event reaches its handler, and the binding of an event
    // to a handler through it (tflicht.cpp).
    template <typename Handler> void deliver(const Handler& handler) noexcept;
    template <typename Control, typename Signal, typename... Args>
    void bind(Control* control, Signal signal, void (TFLicht::*handler)(Args...));

    // Where the window's top-left corner goes when it first shows, where the screen has room.
    static constexpr QPoint layoutPosition{1018, 128};

    void showAlarm();
    void setPanelColor(QRgb color);
    void setTextColor(QRgb color);

    QColor color_;

    // Set while a handler's error is before the user in the error box; no handler runs then.
    bool errorBoxOpen_ = false;
};

// The main window, set while it is being built so that its construction can already use it.
extern TFLicht* FLicht;

// Builds the main window; on failure FLicht is cleared and the error propagates.
TFLicht* createFLicht();
