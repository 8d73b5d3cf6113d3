#include "window/tflicht.h"

#include "app/application.h"
#include "ui_tflicht.h"
#include "window/look.h"
#include "window/placement.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <initializer_list>

TFLicht* FLicht = nullptr;

namespace {

void setColor(QWidget* widget, QPalette::ColorRole role, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, QColor(color));
    widget->setPalette(palette);
}

// Qt shows a window made from a plain widget to a screen reader as a mere client area; this
// one is the program's frame, named by its title.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object)
{
    if (className == QLatin1String("TFLicht") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}
} // namespace

TFLicht::TFLicht(QWidget* parent) : QWidget(parent)
{
    FLicht = this;
    QAccessible::installFactory(accessibleWindow);
    // The form builds the controls and binds their events to the handlers by name; the
    // window keeps the controls as its own fields.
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
    move(layoutPosition);
    BtAn->setFocus();
    emit created();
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

void TFLicht::closeEvent(QCloseEvent* event)
{
    // The window stays as it is; ending the event loop is what ends the program, and the
    // application object destroys the window afterwards.
    event->ignore();
    licht::Application::terminateApplication();
}

void TFLicht::setVisible(bool visible)
{
    // The first show makes the platform window; placed before that, the position still means
    // the corner of the frame. No frame is known yet, so the window is placed by its own size:
    // a frame only adds to that, so a window that fits at its layout position keeps it.
    if (visible && placement_ == Placement::beforeShow) {
        placement_ = Placement::awaitingFrame;
        placeOnScreen();
    }
    QWidget::setVisible(visible);
}

void TFLicht::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager that frames the window moves the client area into the frame; from then
    // on the frame's size is known, and the window is placed once more by it. Where it fitted
    // already, that leaves it where it is.
    if (placement_ != Placement::awaitingFrame || frameGeometry().size() == size())
        return;
    placement_ = Placement::done;
    placeOnScreen();
}

void TFLicht::placeOnScreen()
{
    QScreen* target = QGuiApplication::screenAt(layoutPosition);
    if (!target)
        target = screen();
    if (!target)
        return;
    const QPoint place =
        licht::placeWindow(layoutPosition, frameGeometry().size(), target->availableGeometry(),
                           target->devicePixelRatio());
    if (place != pos())
        move(place);
}
