#include "window/widgets/button.h"

#include <QApplication>
#include <QKeyEvent>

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
