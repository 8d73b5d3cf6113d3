#pragma once

#include <QByteArray>
#include <QImage>

namespace assets {

// Encodes as a baseline JFIF 1.01 JPEG at 96 dots per inch, YCbCr with both chroma
// components at half resolution in each direction (4:2:0). Empty on failure.
QByteArray encodeJpeg(const QImage& image, int quality);

// The quality from 1 to 100 whose file comes closest to the wanted size; of two equally
// close, the higher one.
int qualityForSize(const QImage& image, qsizetype wantedBytes);

} // namespace assets
