#include "jpegdecoder.h"

#include <QtGlobal>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>

#include <jpeglib.h>

namespace licht {

namespace {

// libjpeg's error_exit must not return, so ours jumps back to the setjmp of the decoding phase
// that called into libjpeg; those hold only trivially destructible locals, which a jump may skip.
struct ErrorManager
{
    jpeg_error_mgr pub; // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void onFatalError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are not worth a word: the picture shows what the decoder could make of it. Fatal
// errors keep libjpeg's text to themselves.
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

void limitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        onFatalError(cinfo);
}

// jpeg_destroy_decompress runs on every way out, a jump included. Value-initialised: should
// jpeg_create_decompress itself fail, cinfo.mem is still null and there is nothing to free.
struct Decompressor
{
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};

    Decompressor()
    {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = onFatalError;
        errors.pub.emit_message = ignoreMessage;
        errors.pub.output_message = ignoreOutput;
        progress.progress_monitor = limitScans;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

static_assert(std::is_standard_layout_v<ErrorManager>);

// The rows go straight into the QImage::Format_RGB32 buffer (0xffRRGGBB in native byte
// order), which libjpeg-turbo's extended colour spaces write, for greyscale input too.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE rgb32ColourSpace = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE rgb32ColourSpace = JCS_EXT_ARGB;
#endif

bool isCmyk(J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Phase one: everything up to the output dimensions, nothing allocated for pixels yet.
bool readHeader(Decompressor& d, const unsigned char* data, std::size_t size)
{
    if (setjmp(d.errors.jump))
        return false;
    if (size > std::numeric_limits<unsigned long>::max())
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    // Arithmetic coding, long patent-encumbered and still rare, stays refused as the classic
    // library refused it.
    if (d.cinfo.arith_code)
        return false;
    // CMYK comes out as four bytes per pixel like RGB32 does; it is turned into RGB in place.
    d.cinfo.out_color_space = isCmyk(d.cinfo.jpeg_color_space) ? JCS_CMYK : rgb32ColourSpace;
    jpeg_calc_output_dimensions(&d.cinfo);
    return d.cinfo.output_components == 4;
}

// Adobe applications store CMYK inverted (0 means full ink); libjpeg passes that through.
// Without the Adobe marker the values are taken as plain CMYK.
void cmykToRgb32(unsigned char* row, JDIMENSION width, bool inverted)
{
    auto* pixel = reinterpret_cast<std::uint32_t*>(row);
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixel[x] = 0xff000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
    }
}

// Phase two: decodes into the caller's buffer, several rows per call into libjpeg.
bool readPixels(Decompressor& d, unsigned char* pixels, std::size_t bytesPerLine)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_start_decompress(&d.cinfo);
    const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
    const bool inverted = d.cinfo.saw_Adobe_marker;
    constexpr JDIMENSION batch = 16;
    JSAMPROW rows[batch];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const JDIMENSION first = d.cinfo.output_scanline;
        const JDIMENSION count = std::min(batch, d.cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + (first + i) * bytesPerLine;
        const JDIMENSION done = jpeg_read_scanlines(&d.cinfo, rows, count);
        if (done == 0)
            return false; // only a suspending source stalls; the memory source never does
        if (cmyk) {
            for (JDIMENSION i = 0; i < done; ++i)
                cmykToRgb32(rows[i], d.cinfo.output_width, inverted);
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const unsigned char* data, std::size_t size)
{
    Decompressor d;
    if (!readHeader(d, data, size))
        throw PictureError(jpegErrorMessage);

    // A few bytes of header can claim gigapixels; refuse before allocating anything.
    const std::uint64_t width = d.cinfo.output_width;
    const std::uint64_t height = d.cinfo.output_height;
    if (width * height * 4 > maxPictureBytes)
        throw PictureError(jpegErrorMessage);

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        throw PictureError(jpegErrorMessage);
    if (!readPixels(d, image.bits(), static_cast<std::size_t>(image.bytesPerLine())))
        throw PictureError(jpegErrorMessage);
    return image;
}

} // namespace licht
