#include "button.h"

#include "arrowstop.h"
#include "captionfont.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool takesArrowFocus(const QWidget* widget)
{
    return widget->isEnabled() && widget->isVisible() && !widget->isWindow() &&
           ((widget->focusPolicy() & Qt::TabFocus) ||
            widget->property(licht::arrowStopProperty).toBool());
}

} // namespace

Button::Button(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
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

void Button::fitCaption()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style centres the caption in its contents rectangle, and cuts it off there where
    // the line is larger; its ink must also stay inside the button's frame, whatever the
    // style makes of that frame.
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const QFont fitted =
        licht::captionFont(font(), option.text, Qt::AlignCenter | Qt::TextShowMnemonic, contents,
                           contents & rect().adjusted(frame, frame, -frame, -frame), this);
    captionFont_.reset();
    captionMetrics_.reset();
    if (fitted != font()) {
        captionFont_ = fitted;
        captionMetrics_.emplace(fitted, this);
    }
    captionFor_ = option.text;
    captionFitted_ = true;
}

void Button::paintEvent(QPaintEvent* event)
{
    if (!captionFitted_ || captionFor_ != text())
        fitCaption();
    if (!captionFont_) {
        QPushButton::paintEvent(event);
        return;
    }
    // What QPushButton draws, with the caption's font in the painter and the option.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.setFont(*captionFont_);
    option.fontMetrics = *captionMetrics_;
    painter.drawControl(QStyle::CE_PushButton, option);
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        captionFitted_ = false;
    QPushButton::changeEvent(event);
}

void Button::resizeEvent(QResizeEvent* event)
{
    captionFitted_ = false;
    QPushButton::resizeEvent(event);
}
