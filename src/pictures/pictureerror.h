#pragma once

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

// The three messages a load can fail with. %1 is the file name as the program asked for
// it, with nothing resolved or normalised.
inline constexpr char openFailedMessage[] = "Unable to open file \"%1\"";
inline constexpr char jpegErrorMessage[] = "JPEG error";
inline constexpr char unknownExtensionMessage[] = "Unknown picture extension";

// A picture file may be at most this long; a longer one is refused unread.
inline constexpr std::size_t maxFileBytes = std::size_t(1) << 30;

// Decoded pixels may take at most this much memory; a header that asks for more is refused
// before anything is allocated.
inline constexpr std::size_t maxPictureBytes = std::size_t(256) << 20;

// A progressive picture is built up scan after scan over the whole frame, so a small file
// holding thousands of scans could keep the window frozen for minutes. Real pictures have
// about ten; libjpeg-turbo's own tools stop at 500.
inline constexpr int maxScans = 500;

} // namespace licht
