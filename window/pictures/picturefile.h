#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <stdexcept>

namespace licht {

// A picture load that failed. what() is the text the user gets to see, nothing more:
// the reason behind a failed open or a rejected JPEG stays hidden on purpose.
class PictureError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Decoded pixels may take at most this much memory; a header that asks for more is refused
// before anything is allocated.
inline constexpr std::size_t maxPictureBytes = std::size_t(256) << 20;

// A picture file may be at most this long; a longer one is refused unread.
inline constexpr std::size_t maxFileBytes = std::size_t(1) << 30;

// Opens the file read-only under exactly this name (relative names resolve against the
// current working directory), takes a shared advisory lock without waiting, reads it whole
// and decodes it by its extension. An empty file gives a null image. Throws PictureError
// with "Unable to open file \"<name>\"", "JPEG error" or "Unknown picture extension".
// Nothing is cached: every call reads the file anew.
QImage loadPicture(const QString& fileName);

} // namespace licht
