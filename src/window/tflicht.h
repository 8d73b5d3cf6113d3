#pragma once

#include "button.h"
#include "keptcolours.h"
#include "label.h"
#include "panel.h"
#include "picturebox.h"
#include "placement.h"
#include "shape.h"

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
class TFLicht : public licht::PlacedWindow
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

    // The colours of the state the window shows, kept through a change of the desktop's theme.
    KeptColours* colours_ = nullptr;

    // Set while an error of a handler is before the user.
    bool reporting_ = false;
};

// The main window, set while it is being built so that its construction can already use it.
extern TFLicht* FLicht;

// Builds the main window; on failure FLicht is cleared and the error propagates.
TFLicht* createFLicht();
