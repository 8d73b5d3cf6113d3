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

// The raised 1-pixel bevel of qDrawShadePanel(painter, rect, palette, false, 1), light along
// the top and left edges and dark along the bottom and right ones, drawn as filled rows and
// columns instead of as a list of pen lines: the same pixels at a fraction of the cost. At a
// whole device pixel ratio the bevel is that many device pixels thick, each inner ring one
// pixel shorter at the ends, as qDrawShadePanel's mitred corners are. Fractional ratios,
// where qDrawShadePanel rounds in ways of its own, and sizes too small for that shape are
// left to qDrawShadePanel.
void drawRaisedBevel(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    const qreal ratio = painter.device()->devicePixelRatio();
    const int line = qRound(ratio);
    const int x = line * rect.x();
    const int y = line * rect.y();
    const int w = line * rect.width();
    const int h = line * rect.height();
    if (line < 1 || !qFuzzyCompare(ratio, qreal(line)) || w < line + 2 || h < line + 3 ||
        h < 2 * line + 1) {
        qDrawShadePanel(&painter, rect, palette, false, 1);
        return;
    }
    if (line > 1) {
        painter.save();
        painter.scale(1.0 / line, 1.0 / line);
    }
    const QColor light = palette.light().color();
    const QColor dark = palette.dark().color();
    for (int i = 0; i < line; ++i) {
        painter.fillRect(x, y + i, w - 1 - i, 1, light);                   // top
        painter.fillRect(x + i, y + line - i, 1, h - 1 - line + i, light); // left
    }
    for (int i = 0; i < line; ++i) {
        painter.fillRect(x + i, y + h - 1 - i, w - i, 1, dark);        // bottom
        painter.fillRect(x + w - 1 - i, y + i, 1, h - line - i, dark); // right
    }
    if (line > 1)
        painter.restore();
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
    drawRaisedBevel(painter, rect(), palette());
    painter.setPen(palette().color(QPalette::WindowText));
    text_.draw(painter, rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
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
