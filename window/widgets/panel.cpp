#include "panel.h"

#include "accessibility.h"
#include "button.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {
bool isPanelButton(Qt::MouseButton button)
{
    return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}
} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    // Tab and clicks pass panels by; only the buttons' arrow keys may land on one.
    setFocusPolicy(Qt::NoFocus);
    setProperty(Button::arrowStopProperty, true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    licht::installAccessibleInterfaces();
}

void Panel::setCaption(const QString& caption)
{
    const bool changed = caption != caption_;
    caption_ = caption;
    update();
    // The caption is the panel's accessible name.
    if (changed) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    if (!isPanelButton(event->button())) {
        event->ignore();
        return;
    }
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The toolkit hands over the second press of a double-click only in this form.
    mousePressEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isPanelButton(event->button())) {
        event->ignore();
        return;
    }
    emit mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}
