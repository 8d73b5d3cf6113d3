#include "button.h"

#include "captionfont.h"
#include "panel.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <vector>

namespace {

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A tab stop, or a panel, which only the arrow keys reach.
bool takesArrowFocus(const QWidget* widget)
{
    return widget->isEnabled() && widget->isVisible() && !widget->isWindow() &&
           ((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const Panel*>(widget));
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

void Button::drawCaptionsAlike(const QList<Button*>& buttons)
{
    for (Button* button : buttons) {
        button->alike_.clear();
        for (Button* other : buttons)
            button->alike_.append(other);
        button->captionChanged();
    }
}

QList<Button*> Button::alike() const
{
    QList<Button*> buttons;
    for (const QPointer<Button>& button : alike_)
        if (button)
            buttons.append(button.data());
    if (!buttons.contains(this))
        buttons.prepend(const_cast<Button*>(this));
    return buttons;
}

void Button::fitCaption()
{
    const QList<Button*> buttons = alike();
    std::vector<licht::CaptionSpace> spaces;
    for (Button* button : buttons) {
        QStyleOptionButton option;
        button->initStyleOption(&option);
        QStyle* style = button->style();
        // The style centres the caption in its contents rectangle and cuts it off there where
        // the line is larger. Its ink keeps to that rectangle, inside the frame, and to the
        // left and right clear of the frame by the whitespace the style puts between a label
        // and the frame, half its button margin on each side as it sizes a button for its
        // label: some styles count that whitespace as contents.
        const QRect contents =
            style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const int side = frame + style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2;
        const QRect room = contents & button->rect().adjusted(side, frame, -side, -frame);
        spaces.push_back(
            {option.text, Qt::AlignCenter | Qt::TextShowMnemonic, contents, room, button});
    }
    const QFont fitted = licht::commonCaptionFont(font(), spaces);
    for (Button* button : buttons) {
        QFont own = button->font();
        if (fitted != font())
            own.setPixelSize(fitted.pixelSize());
        const std::optional<QFont> before = button->captionFont_;
        button->captionFont_.reset();
        button->captionMetrics_.reset();
        if (own != button->font()) {
            button->captionFont_ = own;
            button->captionMetrics_.emplace(own, button);
        }
        button->captionFor_ = button->text();
        button->captionFitted_ = true;
        // The others are drawn anew where their size changed with this one's caption, if they
        // show it already: one that has not been painted yet paints with the new size anyway.
        if (button != this && button->captionDrawn_ && before != button->captionFont_)
            button->update();
    }
}

void Button::captionChanged()
{
    for (Button* button : alike()) {
        button->captionFitted_ = false;
        if (button != this)
            button->update();
    }
}

void Button::paintEvent(QPaintEvent* event)
{
    const QList<Button*> buttons = alike();
    if (std::any_of(buttons.begin(), buttons.end(), [](const Button* button) {
            return !button->captionFitted_ || button->captionFor_ != button->text();
        }))
        fitCaption();
    captionDrawn_ = true;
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
        captionChanged();
    QPushButton::changeEvent(event);
}

void Button::resizeEvent(QResizeEvent* event)
{
    captionChanged();
    QPushButton::resizeEvent(event);
}
