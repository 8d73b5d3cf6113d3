#pragma once

// What a grab of the window shows, read from its pixels as a person sees them, not from the
// properties or palettes behind them.
#include <QImage>
#include <QRect>
#include <QRgb>

#include <optional>

namespace painted {

// The colour a text in `area` of `shot` is drawn in, over the plain `background` it lies on:
// the pixel farthest from the background, which a glyph's stroke covers whole at any font
// size the window uses. Nothing where no pixel of the area differs from the background.
std::optional<QRgb> inkColour(const QImage& shot, const QRect& area, QRgb background);

} // namespace painted
