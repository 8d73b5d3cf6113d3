#include "shape.h"

#include "accessibility.h"

#include <QAccessible>
#include <QPainter>

Shape::Shape(QWidget* parent) : QWidget(parent)
{
    // The lamp only shows; clicks on it belong to the window behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    licht::installAccessibleInterfaces();
}

void Shape::setBrushColor(const QColor& color)
{
    const bool changed = color != brushColor_;
    brushColor_ = color;
    update();
    // The colour is the lamp's state, which its accessible description tells.
    if (changed) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, penWidth));
    painter.setBrush(brushColor_);
    // The ring's centre line is a circle of (side - pen) pixels, so the pen's outer edge
    // reaches every side of the box and the corners keep the window's colour.
    const qreal side = qMin(width(), height());
    const qreal radius = (side - penWidth) / 2;
    painter.drawEllipse(QPointF(side / 2, side / 2), radius, radius);
}
