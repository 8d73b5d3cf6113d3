#pragma once

#include "pictureerror.h"

#include <QImage>
#include <QString>

namespace licht {

// Reads the file under exactly this name, whole, and decodes it by its extension; an empty
// file gives a null image. Throws PictureError with one of the messages of pictureerror.h.
// Nothing is cached: every call reads the file anew.
QImage loadPicture(const QString& fileName);

} // namespace licht
