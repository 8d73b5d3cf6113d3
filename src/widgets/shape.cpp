#include "shape.h"

#include <QPainter>

Shape::Shape(QWidget* parent) : QWidget(parent)
{
    // The lamp only shows; clicks on it belong to the window behind.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setBrushColor(const QColor& color)
{
    if (color == brushColor_)
        return;
    brushColor_ = color;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, drawnLamp());
}

const QImage& Shape::drawnLamp()
{
    // The lamp only ever wears a handful of colours, and its smooth ring is dear to draw
    // (bench/ANALYSIS.md), so each colour is drawn once and kept.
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
    // it, the ring's width in from its edge: the ring a pen of that width strokes, cheaper.
    const qreal side = qMin(width(), height());
    const QPointF centre(side / 2, side / 2);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, side / 2, side / 2);
    painter.setBrush(brushColor_);
    painter.drawEllipse(centre, side / 2 - ringWidth, side / 2 - ringWidth);
    return lamp;
}
