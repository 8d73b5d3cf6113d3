#pragma once

#include "panel.h"
#include "placement.h"
#include "ui_tflicht.h"

#include <QColor>
#include <QPoint>
#include <QString>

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
//
// The nine controls (BtAn, BtAus, BtEnde, Image1, LbTz, LbL, PnL, PnTz, ShpL) are the form's,
// which the window is built from: each is the control of the same name in tflicht.ui.
//
// The colours of the state are the window's own: it paints its colour itself, and tells its
// panels, labels and lamp theirs, which they paint; none is kept in a palette. The theme owns
// the palettes and may change them at any time without touching the state's look, and the
// controls that have no colour of their own yet show the theme's.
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
