/*
 * Finds the colour of a text by scanning part of a grab for the pixel that differs most from the
 * background.
 */
#include "painted.h"

#include <cstdlib>

namespace painted {

namespace {
// Sums the channel differences without alpha: black against white gives 3 * 255 = 765.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}
} // namespace

std::optional<QRgb> inkColour(const QImage& shot, const QRect& area, QRgb background)
{
    std::optional<QRgb> ink;
    int farthest = 0;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const int d = distance(pixel, background);
            // Strictly greater, so the first of equally far pixels wins and a plain area yields
            // nothing.
            if (d > farthest) {
                farthest = d;
                ink = pixel;
            }
        }
    }
    return ink;
}

} // namespace painted
