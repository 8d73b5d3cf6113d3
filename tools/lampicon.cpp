/*
 * Draws the lamp icon in layers on a transparent square, back to front: glow, rays, lamp body with
 * its ring, then highlight. The order matters, since each layer covers part of the one before.
 * Small sizes use measures fixed in pixels and fewer layers, while above 32 pixels everything
 * scales with the side. The painting helpers set the pen and brush they need and leave them set,
 * so none may rely on what it finds.
 */
#include "lampicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace assets {

namespace {

const QColor kRing(0x14, 0x12, 0x10);
const QColor kLampCore(0xff, 0xfb, 0xe0);
const QColor kLampMiddle(0xff, 0xe0, 0x4a);
const QColor kLampEdge(0xf0, 0xa0, 0x10);

QColor glowColor(int alpha)
{
    return QColor(0xff, 0xd0, 0x40, alpha);
}

void paintGlow(QPainter& painter, QPointF centre, double radius, int alpha)
{
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, glowColor(alpha));
    // In every size this stop lies under the lamp or its ring, so the visible halo starts near two
    // thirds of the alpha and fades out. At size 32 it is 8.8 pixels out, and the ring ends at 11.
    glow.setColorAt(0.55, glowColor(alpha * 2 / 3));
    glow.setColorAt(1.0, glowColor(0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

// Short tapered rays make the glow read as light, not as a yellow stain.
void paintRays(QPainter& painter, QPointF centre, double inner, double outer, double width)
{
    constexpr int rays = 12;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < rays; ++i) {
        // The half step keeps rays off the axes: they point to 15, 45, 75 degrees and so on.
        const double angle = 2.0 * std::numbers::pi * (i + 0.5) / rays;
        const QPointF direction(std::cos(angle), std::sin(angle));
        const QPointF across(-direction.y(), direction.x());
        const QPointF foot = centre + direction * inner;
        const QPointF tip = centre + direction * outer;
        QLinearGradient fade(foot, tip);
        fade.setColorAt(0.0, glowColor(230));
        fade.setColorAt(1.0, glowColor(0));
        QPainterPath ray(foot + across * (width / 2.0));
        ray.lineTo(tip);
        ray.lineTo(foot - across * (width / 2.0));
        ray.closeSubpath();
        painter.setBrush(fade);
        painter.drawPath(ray);
    }
}

void paintLamp(QPainter& painter, QPointF centre, double radius, double ring, bool shaded)
{
    if (shaded) {
        // Lit from the upper left, like a glass dome.
        QRadialGradient body(centre, radius, centre - QPointF(radius, radius) * 0.35);
        // Stops count from the shifted focal point, about half a radius from the centre, so the
        // far rim gets the darkest edge colour.
        body.setColorAt(0.0, kLampCore);
        body.setColorAt(0.45, kLampMiddle);
        body.setColorAt(1.0, kLampEdge);
        painter.setBrush(body);
    } else {
        painter.setBrush(kLampMiddle);
    }
    // The pen straddles the circle, so the ring reaches half its width beyond the radius.
    painter.setPen(QPen(kRing, ring));
    painter.drawEllipse(centre, radius, radius);
}

void paintHighlight(QPainter& painter, QPointF centre, double radius)
{
    const QPointF spot = centre - QPointF(radius, radius) * 0.38;
    QRadialGradient shine(spot, radius * 0.42);
    shine.setColorAt(0.0, QColor(255, 255, 255, 220));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawEllipse(spot, radius * 0.42, radius * 0.32);
}

} // namespace

QImage paintLampIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPointF centre(s / 2.0, s / 2.0);

    if (size <= 16) {
        // A plain disc with a one-pixel ring on whole pixels, and a faint halo.
        paintGlow(painter, centre, s / 2.0, 150);
        // The ring runs from 5 to 6 pixels off the centre at 8, so its outer edges fall on 2 and
        // 14.
        paintLamp(painter, centre, 5.5, 1.0, false);
        // Without this the square would get the ring's dark outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kLampCore);
        painter.drawRect(QRectF(5.0, 5.0, 2.0, 2.0));
    } else if (size <= 32) {
        paintGlow(painter, centre, s / 2.0, 170);
        paintLamp(painter, centre, 10.0, 2.0, true);
    } else {
        const double radius = s * 0.27;
        const double ring = s * 0.045;
        paintGlow(painter, centre, s / 2.0, 190);
        // Rays start half a ring width outside the ring and end at 0.49 of the side, just inside
        // the picture.
        paintRays(painter, centre, radius + ring, s * 0.49, s * 0.07);
        paintLamp(painter, centre, radius, ring, true);
        paintHighlight(painter, centre, radius);
    }
    painter.end();
    // Painting used premultiplied alpha; callers get straight alpha.
    return icon.convertToFormat(QImage::Format_ARGB32);
}

} // namespace assets
