#pragma once

#include "window/widgets/button.h"
#include "window/widgets/label.h"
#include "window/widgets/panel.h"
#include "window/widgets/picturebox.h"
#include "window/widgets/shape.h"

#include <QWidget>

// The one window: a lamp with its switch, the time of day and an alarm. The controls come
// from the form; the three flags are the light state, and every handler changes them and
// brings the display up to date.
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

signals:
    // Emitted once, when every control exists and before the window is first shown.
    void created();

public slots:
    void FormCreate();
    void BtAnClick();
    void BtAusClick();
    void BtEndeClick();
    void Image1DblClick();
    void PnTzMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void PnTzMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Where the window's top-left corner goes when it first shows, where the screen has room.
    static constexpr QPoint layoutPosition{1018, 128};

    // Moves the window to the nearest place at or near layoutPosition where its frame, as far
    // as it is known yet, lies wholly on its screen's free area.
    void placeOnScreen();
    void showAlarm();
    void setPanelColor(QRgb color);
    void setTextColor(QRgb color);

    // Placing happens when the window first shows, and once more as soon as the window
    // manager has put its frame around it, whose size is unknown before.
    enum class Placement { beforeShow, awaitingFrame, done };
    Placement placement_ = Placement::beforeShow;
};

// The main window, set while it is being built so that its construction can already use it.
extern TFLicht* FLicht;

// Builds the main window; on failure FLicht is cleared and the error propagates.
QWidget* createFLicht();
