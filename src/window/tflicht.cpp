#include "tflicht.h"

#include "accessibility.h"
#include "accessiblewindow.h"
#include "look.h"

#include <QPainter>

#include <exception>
#include <initializer_list>

TFLicht* FLicht = nullptr;

namespace {

// The lamp is told apart by colour only, so a screen reader is told its state in words: as
// its description, and in its name too, since a review of the window reads a graphic by its
// name alone ("Lampe an").
void tellLampState(Shape* lamp, const char* state)
{
    const QString description = QString::fromLatin1(state);
    const QString name = QString::fromLatin1(look::lamp) + QLatin1Char(' ') + description;
    // Qt 6.4 tells a screen reader of every setting, also of one that changes nothing.
    if (lamp->accessibleDescription() != description)
        lamp->setAccessibleDescription(description);
    if (lamp->accessibleName() != name)
        lamp->setAccessibleName(name);
}

} // namespace

// The door between the toolkit and the handlers: every event comes through here to its
// handler. An error that leaves the handler has ended it at the failing step; it stops at
// this door and is reported, so it never unwinds into the toolkit that delivered the event.
// While the error box is open no handler runs: the box keeps the mouse and the keys from the
// window, and whatever else still arrives (an assistive action, the click that a button's own
// Press action makes a moment later) is turned away here. What a handler changed in the
// status texts is announced when it has ended, also when it failed.
template <typename Handler> void TFLicht::deliver(const Handler& handler) noexcept
{
    if (errorBoxOpen_)
        return;
    const licht::StatusChanges changes({LbL, LbTz});
    QString message;
    try {
        handler();
        changes.announce();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        // Not one of ours: there is no message to show, but it is reported all the same.
    }
    changes.announce();
    // Outside the catch, so the error is gone before the report's box runs its event loop.
    errorBoxOpen_ = true;
    emit handlerFailed(message);
    errorBoxOpen_ = false;
}

// Binds an event of a control to a handler of the window, through deliver().
template <typename Control, typename Signal, typename... Args>
void TFLicht::bind(Control* control, Signal signal, void (TFLicht::*handler)(Args...))
{
    connect(control, signal, this,
            [this, handler](Args... args) { deliver([&] { (this->*handler)(args...); }); });
}

TFLicht::TFLicht(QWidget* parent) : PlacedWindow(layoutPosition, parent)
{
    FLicht = this;
    // A screen reader meets the window and its controls through these.
    licht::installAccessibleInterfaces(staticMetaObject);
    setupUi(this);
    // The lamp's status is what a screen reader reads as the status bar; each status text is
    // labelled by its panel.
    licht::setLeadingStatus(this, LbL);
    LbL->setLabelledBy(PnL);
    LbTz->setLabelledBy(PnTz);
    // The picture, the lamp and the status texts lie on the window's surface, below the
    // buttons and panels, in the order they were made.
    for (QWidget* surface : std::initializer_list<QWidget*>{LbTz, LbL, ShpL, Image1})
        surface->lower();
    tellLampState(ShpL, look::lampOff);
    BtAn->setFocus();
    // The two switch buttons are a pair: their captions are drawn in one size.
    Button::drawCaptionsAlike({BtAn, BtAus});

    // Which event runs which handler.
    bind(BtAn, &Button::clicked, &TFLicht::BtAnClick);
    bind(BtAus, &Button::clicked, &TFLicht::BtAusClick);
    bind(BtEnde, &Button::clicked, &TFLicht::BtEndeClick);
    bind(Image1, &PictureBox::doubleClicked, &TFLicht::Image1DblClick);
    bind(PnTz, &Panel::mouseDown, &TFLicht::PnTzMouseDown);
    bind(PnTz, &Panel::mouseUp, &TFLicht::PnTzMouseUp);

    // Every control exists, and the window is not yet shown. An error here fails the
    // construction, as any other error of it does; the shell reports it as a failed start.
    FormCreate();
}

TFLicht::~TFLicht()
{
    if (FLicht == this)
        FLicht = nullptr;
}

TFLicht* createFLicht()
{
    try {
        return new TFLicht;
    } catch (...) {
        FLicht = nullptr;
        throw;
    }
}

void TFLicht::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    // The panels without a colour of their own, the lamp's corners, the status texts and
    // whatever the picture leaves free all show it.
    update();
}

void TFLicht::paintEvent(QPaintEvent*)
{
    if (color_.isValid())
        QPainter(this).fillRect(rect(), color_);
}

void TFLicht::FormCreate()
{
    ISLICHT = false;
    ISTAG = false;
}

void TFLicht::BtAnClick()
{
    ISLICHT = true;
    REFRESH();
}

void TFLicht::BtAusClick()
{
    ISLICHT = false;
    REFRESH();
}

void TFLicht::BtEndeClick()
{
    close();
}

void TFLicht::PnTzMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)
{
    if (ISALARM)
        return;
    ISTAG = true;
    REFRESH();
}

void TFLicht::PnTzMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)
{
    if (ISALARM)
        return;
    ISTAG = false;
    REFRESH();
}

void TFLicht::Image1DblClick()
{
    showAlarm();
    // Disabling a focused button hands the focus on in tab order, so it ends on "Ende".
    BtAn->setEnabled(false);
    BtAus->setEnabled(false);
    ISALARM = true;
}

void TFLicht::REFRESH()
{
    const look::Scheme& scheme = (ISLICHT || ISTAG) ? look::bright : look::dark;
    setColor(QColor(scheme.background));
    Image1->LoadFromFile(QString::fromLatin1(scheme.picture));
    setPanelColor(scheme.background);
    setTextColor(scheme.text);
    LbL->setCaption(QString::fromLatin1(ISLICHT ? look::lightOn : look::lightOff));
    ShpL->setBrushColor(QColor(ISLICHT ? look::cream : look::gray));
    tellLampState(ShpL, ISLICHT ? look::lampOn : look::lampOff);
    LbTz->setCaption(QString::fromLatin1(ISTAG ? look::day : look::night));
}

void TFLicht::showAlarm()
{
    ShpL->setBrushColor(QColor(look::red));
    tellLampState(ShpL, look::lampAlarm);
    setColor(QColor(look::yellow));
    LbL->setCaption(QString::fromLatin1(look::alarm));
    LbTz->setCaption(QString::fromLatin1(look::alarm));
    Image1->LoadFromFile(QString::fromLatin1(look::redLake));
    setPanelColor(look::yellow);
    setTextColor(look::black);
}

void TFLicht::setPanelColor(QRgb color)
{
    PnL->setColor(QColor(color));
    PnTz->setColor(QColor(color));
}

void TFLicht::setTextColor(QRgb color)
{
    PnTz->setTextColor(QColor(color));
    PnL->setTextColor(QColor(color));
    LbL->setTextColor(QColor(color));
    LbTz->setTextColor(QColor(color));
}
