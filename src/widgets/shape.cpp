#include "shape.h"

#include <QAccessible>
#include <QPainter>

Shape::Shape(QWidget* parent) : QWidget(parent)
{
    // The lamp only shows; clicks on it belong to the window behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setBrushColor(const QColor& color)
{
    brushColor_ = color;
    update();
}

void Shape::setStateName(const QString& name)
{
    const bool changed = name != stateName_;
    stateName_ = name;
    // The state's name is the lamp's accessible description and part of its accessible name;
    // a screen reader learns of both.
    if (changed) {
        QAccessibleEvent description(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, drawnLamp());
}

const QImage& Shape::drawnLamp()
{
    // The smooth ring is the dearest part of painting the window, and the lamp only ever
    // wears a handful of colours, so each colour is drawn once and kept.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (drawn_.size() > 8 || (!drawn_.isEmpty() && drawn_.begin()->size() != pixels))
        drawn_.clear();
    QImage& lamp = drawn_[brushColor_.rgba()];
    if (!lamp.isNull())
        return lamp;

    lamp = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    lamp.setDevicePixelRatio(ratio);
    lamp.fill(Qt::transparent); // the corners show whatever lies behind the lamp
    QPainter painter(&lamp);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The ring is a black disc that reaches every side of the box with the fill laid over
    // it, the ring's width in from its edge: two smooth fills cost half of stroking the ring
    // with the toolkit's pen, and give it the same width and the same edges to within the
    // smoothing of a pixel.
    const qreal side = qMin(width(), height());
    const QPointF centre(side / 2, side / 2);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, side / 2, side / 2);
    painter.setBrush(brushColor_);
    painter.drawEllipse(centre, side / 2 - ringWidth, side / 2 - ringWidth);
    return lamp;
}
