#include "button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool takesArrowFocus(const QWidget* widget)
{
    return widget->isEnabled() && widget->isVisible() && !widget->isWindow() &&
           ((widget->focusPolicy() & Qt::TabFocus) ||
            widget->property(Button::arrowStopProperty).toBool());
}

} // namespace

Button::Button(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    // Buttons keep the theme's colours whatever colour the window takes. Holding on to the
    // one colour the window changes also keeps the style's cached drawings of the buttons
    // valid, instead of drawing and caching them anew after every change.
    QPalette own = palette();
    own.setColor(QPalette::Window, QApplication::palette(this).color(QPalette::Window));
    setPalette(own);
}

void Button::paintEvent(QPaintEvent* event)
{
    // A flat button's caption lies on whatever is behind the button, and smoothed glyphs
    // blend with what they land on; an image of their own would blend them differently.
    if (drawing_ || isFlat() || size().isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }

    QStyleOptionButton option;
    initStyleOption(&option);
    const Look look{
        size(),
        option.text,
        option.icon.cacheKey(),
        option.iconSize,
        int(option.state),
        int(option.features),
        option.direction,
        option.palette.cacheKey(),
        int(option.palette.currentColorGroup()),
        font(),
        style(),
        style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this),
        devicePixelRatio(),
    };

    // Begun before the style draws into the image: that nested paint leaves the button
    // without its way to the window's surface, which an active painter has already taken.
    QPainter painter(this);
    if (drawn_.isNull() || !(look == drawnLook_)) {
        drawn_ = QImage(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
        drawn_.setDevicePixelRatio(look.ratio);
        drawn_.fill(Qt::transparent);
        // The button paints itself into the image, as a paint event of its own. Painting
        // through the widget rather than onto the image keeps the glyphs as the screen gets
        // them (subpixel-smoothed where the desktop asks for it; an image would get grey
        // ones). Qt would take the nested paint event for a recursive repaint, hence the
        // flag it watches is lowered meanwhile.
        drawing_ = true;
        setAttribute(Qt::WA_WState_InPaintEvent, false);
        render(&drawn_, QPoint(), QRegion(), QWidget::RenderFlags());
        setAttribute(Qt::WA_WState_InPaintEvent, true);
        drawing_ = false;
        drawnLook_ = look;
    }
    painter.drawImage(QPoint(0, 0), drawn_);
}

void Button::changeEvent(QEvent* event)
{
    // A new style may take the place of the old one at the same address.
    if (event->type() == QEvent::StyleChange)
        drawn_ = QImage();
    QPushButton::changeEvent(event);
}

void Button::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (!plain)
            break;
        moveFocus(event->key() == Qt::Key_Right || event->key() == Qt::Key_Down);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            enterDown_ = true;
        return;
    default:
        break;
    }
    QPushButton::keyPressEvent(event);
}

void Button::keyReleaseEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        if (enterDown_ && !event->isAutoRepeat()) {
            enterDown_ = false;
            click();
        }
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

void Button::focusOutEvent(QFocusEvent* event)
{
    enterDown_ = false;
    QPushButton::focusOutEvent(event);
}

void Button::moveFocus(bool forward)
{
    // Walk the focus chain, which holds every child in tab order, and stop at the next
    // control that may take the focus this way; wraps around at either end.
    QWidget* next = this;
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != this && !(next->window() == window() && takesArrowFocus(next)));
    if (next != this)
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}
