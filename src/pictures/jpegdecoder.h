#pragma once

#include "pictureerror.h"

#include <QImage>

#include <cstddef>

namespace licht {

// Decodes a whole JPEG stream at full size into a QImage::Format_RGB32 image. Throws
// PictureError(jpegErrorMessage) for anything the decoder rejects, for pixels that would need
// more than maxPictureBytes and for more than maxScans scans. Data that ends inside the
// compressed picture data still gives a picture; the decoder fills in what is missing.
QImage decodeJpeg(const unsigned char* data, std::size_t size);

} // namespace licht
