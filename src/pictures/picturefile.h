#pragma once

#include "pictureerror.h"

#include <QImage>
#include <QString>

namespace licht {

// Opens the file read-only under exactly this name (relative names resolve against the
// current working directory), takes a shared advisory lock without waiting, reads it whole
// and decodes it by its extension. An empty file gives a null image. Throws PictureError
// with one of the messages of pictureerror.h.
// Nothing is cached: every call reads the file anew.
QImage loadPicture(const QString& fileName);

} // namespace licht
