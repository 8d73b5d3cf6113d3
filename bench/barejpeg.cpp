/*
 * Reads a file into memory and decodes it to BGRA, or compresses RGB pixels to a JPEG in memory.
 * When decoding, libjpeg errors travel by longjmp from jumpBack to decodeInto, come back as false,
 * and become an exception in decodeBgra once the decoder is destroyed. No state is shared between
 * calls.
 */
#include "barejpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace barejpeg {

namespace {

struct ErrorJump
{
    jpeg_error_mgr pub; // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump is valid only while decodeInto is
// still running, because its setjmp filled the buffer.
[[noreturn]] void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

// Kept apart from any C++ object with a destructor, so that the jump skips none.
bool decodeInto(jpeg_decompress_struct& cinfo, ErrorJump& errors, const unsigned char* data,
                std::size_t size, Picture& out)
{
    // Set before the first libjpeg call, as creating the decoder can already fail. A jump lands
    // here with 1.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Must follow jpeg_read_header, which sets a default, and precede jpeg_start_decompress, which
    // fixes the output size read below.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    const std::size_t stride = std::size_t(out.width) * 4;
    out.pixels.reset(new unsigned char[stride * out.height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        // As many rows per call as the library likes to hand out at once.
        JSAMPROW rows[16];
        // Taken afresh from the library each pass, because one call may deliver fewer rows than
        // asked for. With 3000 rows and first at 2992, count is 8.
        const JDIMENSION first = cinfo.output_scanline;
        JDIMENSION count = cinfo.output_height - first;
        if (count > 16)
            count = 16;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = out.pixels.get() + (first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

Bytes readFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot stat " + path);
    }
    Bytes bytes;
    bytes.size = static_cast<std::size_t>(status.st_size);
    bytes.data.reset(new unsigned char[bytes.size]);
    std::size_t got = 0;
    while (got < bytes.size) {
        const ssize_t n = ::read(fd, bytes.data.get() + got, bytes.size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that ends before its stat size yields only the bytes that arrived.
    bytes.size = got;
    return bytes;
}

Picture decodeBgra(const unsigned char* data, std::size_t size)
{
    // Zeroed, so that destroying it is harmless even if creation failed early.
    jpeg_decompress_struct cinfo{};
    ErrorJump errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpBack;
    Picture picture;
    const bool ok = decodeInto(cinfo, errors, data, size, picture);
    // Runs on success and failure alike, so the throw below leaks no decoder memory.
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        throw std::runtime_error("JPEG error");
    return picture;
}

Picture loadBgra(const std::string& path)
{
    const Bytes bytes = readFile(path);
    return decodeBgra(bytes.data.get(), bytes.size);
}

std::vector<unsigned char> encodeRgb(const unsigned char* rgb, unsigned width, unsigned height,
                                     int quality)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // Encoding runs on pixels made in code, once per run; a failure there may end the run.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Null with size 0 makes libjpeg allocate the buffer and enlarge it as needed; the caller
    // frees it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed without padding: at width 4000, row 2 starts at byte 24000. The cast
        // only satisfies libjpeg's non-const row type.
        JSAMPROW row =
            const_cast<unsigned char*>(rgb) + std::size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

} // namespace barejpeg
