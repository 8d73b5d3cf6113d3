#pragma once

#include <QImage>

#include <cstddef>

namespace licht {

// Decodes a whole JPEG stream at full size into a QImage::Format_RGB32 image.
// Throws PictureError("JPEG error") for anything the decoder rejects, and for a picture
// whose pixels would need more than maxPictureBytes. Data that ends inside the compressed
// picture data still gives a picture; the decoder fills in what is missing.
QImage decodeJpeg(const unsigned char* data, std::size_t size);

} // namespace licht
