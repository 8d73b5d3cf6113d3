#include "window/tflicht.h"

#include "ui_tflicht.h"
#include "window/accessiblewindow.h"
#include "window/frameextents.h"
#include "window/look.h"
#include "window/placement.h"
#include "window/widgets/accessibility.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMetaMethod>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>

#include <exception>
#include <initializer_list>

TFLicht* FLicht = nullptr;

namespace {

void setColor(QWidget* widget, QPalette::ColorRole role, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, QColor(color));
    widget->setPalette(palette);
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
    if (reporting_)
        return;
    const licht::StatusChanges changes(this);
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
    if (!isSignalConnected(QMetaMethod::fromSignal(&TFLicht::handlerFailed))) {
        qCritical("%s", qUtf8Printable(message));
        return;
    }
    reporting_ = true;
    emit handlerFailed(message);
    reporting_ = false;
}

// Binds an event of a control to a handler of the window, through deliver().
template <typename Control, typename Signal, typename... Args>
void TFLicht::bind(Control* control, Signal signal, void (TFLicht::*handler)(Args...))
{
    connect(control, signal, this,
            [this, handler](Args... args) { deliver([&] { (this->*handler)(args...); }); });
}

TFLicht::TFLicht(QWidget* parent) : QWidget(parent)
{
    FLicht = this;
    // A screen reader meets the window and its controls through these.
    licht::installAccessibleWindow();
    licht::installAccessibleInterfaces();
    // The form builds the controls; the window keeps them as its own fields.
    Ui::TFLicht form;
    form.setupUi(this);
    BtAn = form.BtAn;
    BtAus = form.BtAus;
    BtEnde = form.BtEnde;
    Image1 = form.Image1;
    LbTz = form.LbTz;
    LbL = form.LbL;
    PnL = form.PnL;
    PnTz = form.PnTz;
    ShpL = form.ShpL;
    // The picture, the lamp and the status texts lie on the window's surface, below the
    // buttons and panels, in the order they were made.
    for (QWidget* surface : std::initializer_list<QWidget*>{LbTz, LbL, ShpL, Image1})
        surface->lower();
    ShpL->setStateName(QString::fromLatin1(look::lampOff));
    move(layoutPosition);
    BtAn->setFocus();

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

QWidget* createFLicht()
{
    try {
        return new TFLicht;
    } catch (...) {
        FLicht = nullptr;
        throw;
    }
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
    setColor(this, QPalette::Window, scheme.background);
    Image1->LoadFromFile(QString::fromLatin1(scheme.picture));
    setPanelColor(scheme.background);
    setTextColor(scheme.text);
    LbL->setCaption(QString::fromLatin1(ISLICHT ? look::lightOn : look::lightOff));
    ShpL->setBrushColor(QColor(ISLICHT ? look::cream : look::gray));
    ShpL->setStateName(QString::fromLatin1(ISLICHT ? look::lampOn : look::lampOff));
    LbTz->setCaption(QString::fromLatin1(ISTAG ? look::day : look::night));
}

void TFLicht::showAlarm()
{
    ShpL->setBrushColor(QColor(look::red));
    ShpL->setStateName(QString::fromLatin1(look::lampAlarm));
    setColor(this, QPalette::Window, look::yellow);
    LbL->setCaption(QString::fromLatin1(look::alarm));
    LbTz->setCaption(QString::fromLatin1(look::alarm));
    Image1->LoadFromFile(QString::fromLatin1(look::redLake));
    setPanelColor(look::yellow);
    setTextColor(look::black);
}

void TFLicht::setPanelColor(QRgb color)
{
    setColor(PnL, QPalette::Window, color);
    setColor(PnTz, QPalette::Window, color);
}

void TFLicht::setTextColor(QRgb color)
{
    for (QWidget* control : std::initializer_list<QWidget*>{PnTz, PnL, LbL, LbTz})
        setColor(control, QPalette::WindowText, color);
}

void TFLicht::setVisible(bool visible)
{
    // The first show makes the platform window; placed before that, the position still means
    // the corner of the frame. Where the window manager tells the frame beforehand, the window
    // is placed by it, and needs no second move once framed: some managers take a move of a
    // framed window that is taller than the screen as one of the client area and push the
    // title bar off the top. Otherwise it is placed by its own size: a frame only adds to
    // that, so a window that fits at its layout position keeps it.
    const bool first = visible && placement_ == Placement::beforeShow;
    if (first) {
        placement_ = Placement::awaitingFrame;
        frameAhead_ = licht::frameExtentsOfNewWindows(devicePixelRatioF());
        placed_ = placeFor(layoutPosition, size());
        if (placed_ != pos())
            move(placed_);
        createHandingIconOnce();
    }
    const QSize built = size();
    QWidget::setVisible(visible);
    if (first)
        followGeometryOption(built);
}

void TFLicht::createHandingIconOnce()
{
    // Making the native window of a top-level widget, Qt hands the window system its icon
    // twice, once as it makes the platform window and once more for the widget; on X11 each
    // time copies every size of the application icon, 358 KiB. Made while the application
    // has no icon, and given it back at once, the window is handed the icon once, before it
    // first shows as before. Showing makes the native window first of all, so making it here
    // changes nothing else.
    const QIcon icon = QGuiApplication::windowIcon();
    QGuiApplication::setWindowIcon(QIcon());
    create();
    QGuiApplication::setWindowIcon(icon);
}

void TFLicht::followGeometryOption(QSize built)
{
    // The toolkit's -qwindowgeometry (or -geometry) option takes effect as the window first
    // shows, after it was placed. A position given there is the user's: it takes the place of
    // the layout position and is fitted onto the screen as that would be. A size alone keeps
    // the layout position, but leaves the toolkit asking for the client area's corner there
    // rather than the frame's. The client area is then asked for where the frame puts it;
    // a manager that said nothing of its frame is asked for the frame's corner, which not
    // every manager takes as such once the window is mapped.
    QWindow* native = windowHandle();
    if (!native)
        return;
    const QPoint asked = native->framePosition();
    if (asked != placed_) {
        placed_ = placeFor(asked, native->size());
        if (placed_ != asked)
            native->setFramePosition(placed_);
    } else if (native->size() != built) {
        placed_ = placeFor(layoutPosition, native->size());
        if (frameAhead_)
            native->setPosition(placed_ + QPoint(frameAhead_->left(), frameAhead_->top()));
        else
            native->setFramePosition(placed_);
    }
}

void TFLicht::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager that frames the window moves the client area into the frame; from then
    // on the frame's size is known. Only where the window still stands where it was put, and
    // its frame sticks out of the screen, is it moved once more, by the least that brings it
    // in. A window that the window manager or the user has put elsewhere stays there: this
    // runs once, and even run again it would find the window moved away from placed_.
    if (placement_ != Placement::awaitingFrame || frameGeometry().size() == size())
        return;
    placement_ = Placement::done;
    if (pos() != placed_)
        return;
    placed_ = placeFor(placed_, size());
    if (placed_ != pos())
        move(placed_);
}

QPoint TFLicht::placeFor(QPoint from, QSize client) const
{
    QScreen* target = QGuiApplication::screenAt(from);
    if (!target)
        target = screen();
    if (!target)
        return from;
    // The frame as far as it is known: drawn already, or as the window manager said it would
    // be; before either, the client area alone.
    QSize frame = client + (frameGeometry().size() - size());
    if (frameGeometry().size() == size() && frameAhead_)
        frame = client.grownBy(*frameAhead_);
    return licht::placeWindow(from, frame, target->availableGeometry(), target->devicePixelRatio());
}
