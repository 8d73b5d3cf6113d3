#include "window/widgets/panel.h"

#include "window/widgets/accessibility.h"
#include "window/widgets/button.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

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

bool Panel::reportsPresses() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Panel::mouseDown)) ||
           isSignalConnected(QMetaMethod::fromSignal(&Panel::mouseUp));
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The raised 1-pixel bevel as four fills, drawn like qDrawShadePanel does but without
    // its pens and line lists, which made it the dearest part of a panel: light along the
    // top and left, dark along the bottom and right, which also own the two far corners.
    const int w = width();
    const int h = height();
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    painter.fillRect(0, 0, w - 1, 1, light);
    painter.fillRect(0, 0, 1, h - 1, light);
    painter.fillRect(0, h - 1, w, 1, dark);
    painter.fillRect(w - 1, 0, 1, h - 1, dark);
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
