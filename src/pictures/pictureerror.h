#pragma once

#include <cstddef>
#include <stdexcept>

namespace licht {

// A picture load that failed; what() is the whole text the user gets to see.
class PictureError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The three messages a load can fail with; %1 is the file name.
inline constexpr char openFailedMessage[] = "Unable to open file \"%1\"";
inline constexpr char jpegErrorMessage[] = "JPEG error";
inline constexpr char unknownExtensionMessage[] = "Unknown picture extension";

// The longest picture file that is read.
inline constexpr std::size_t maxFileBytes = std::size_t(1) << 30;

// The most memory a decoded picture's pixels may take.
inline constexpr std::size_t maxPictureBytes = std::size_t(256) << 20;

// A progressive picture is built up scan after scan over the whole frame, so a small file of
// thousands of scans would freeze the window; libjpeg-turbo's own tools stop at 500.
inline constexpr int maxScans = 500;

} // namespace licht
