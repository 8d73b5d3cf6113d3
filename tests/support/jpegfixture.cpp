/*
 * Makes picture files in memory for the tests and alters them. Pixels go through libjpeg, set up
 * by the options, into a byte array; other functions then walk the marker segments of such an
 * array to find a header, and patch single fields in a copy of it without encoding again. The rest
 * writes bytes to disk and reads the process's own open descriptors and memory figures from /proc,
 * with -1 where they cannot be had.
 */
#include "jpegfixture.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dirent.h>

#include <jpeglib.h>

namespace fixture {
namespace {

// libjpeg requires that error_exit does not return to it; qFatal ends the process, so nothing has
// to be released here.
[[noreturn]] void encoderFailed(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    qFatal("The fixture's JPEG encoder failed: %s", text);
}

// CMYK the way Adobe stores it, inverted: 255 means no ink. Chosen so that the usual
// display conversion R = C * K / 255 gives the colour back.
std::array<unsigned char, 4> invertedCmyk(QRgb rgb)
{
    // The largest channel becomes K and the others are scaled by it, rounded: (200, 100, 50) gives
    // K 200 and C, M, Y of 255, 128, 64, and 128 * 200 / 255 is 100 again. Black has K 0 and must
    // not reach the division.
    const int k = std::max({qRed(rgb), qGreen(rgb), qBlue(rgb)});
    const auto part = [k](int v) { return k == 0 ? 0 : (v * 255 + k / 2) / k; };
    return {uchar(part(qRed(rgb))), uchar(part(qGreen(rgb))), uchar(part(qBlue(rgb))), uchar(k)};
}

// A progressive scan script of exactly `count` scans: the DC coefficients of all components
// at once, then the AC coefficients one by one and component by component, first with their
// ten lowest bits left out, then refined a bit at a time. A script may stop anywhere after
// the DC scan; what it leaves out the decoder takes as zero.
std::vector<jpeg_scan_info> scanScript(int components, int count)
{
    constexpr int lowBits = 10; // the most the encoder leaves out of an 8-bit coefficient
    // One DC scan, then 11 passes (bits 10 down to 0) over 63 AC coefficients for each component:
    // at most 694 scans for one component, 2080 for three.
    if (count < 1 || count > 1 + (lowBits + 1) * 63 * components)
        qFatal("No scan script of %d scans for %d components", count, components);
    std::vector<jpeg_scan_info> script;
    // The zeroed Ss, Se, Ah and Al select coefficient 0 at full precision in a single pass.
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    for (int al = lowBits; al >= 0; --al) {
        for (int c = 0; c < components; ++c) {
            // Once the count is reached the outer loops run on without adding anything. Five scans
            // for three components are the DC scan and coefficients 1 to 4 of component 0.
            for (int k = 1; k < 64 && int(script.size()) < count; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                // Ah names the bit position where the previous pass over this coefficient stopped,
                // 0 meaning there was none. The passes therefore go (0, 10), (10, 9), (9, 8) and
                // so on to (1, 0).
                ac.Ah = al == lowBits ? 0 : al + 1;
                ac.Al = al;
                script.push_back(ac);
            }
        }
    }
    return script;
}

} // namespace

QByteArray encodeJpeg(const QImage& picture, const JpegOptions& options)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // an error.
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = encoderFailed;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and replaces it as the output grows; pointer and
    // size are final only after jpeg_finish_compress, and the buffer is then ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);

    const bool grey = options.colours == Colours::Grey;
    const bool cmyk = options.colours == Colours::Cmyk || options.colours == Colours::Ycck;
    cinfo.image_width = JDIMENSION(source.width());
    cinfo.image_height = JDIMENSION(source.height());
    cinfo.input_components = grey ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // Chooses defaults from in_color_space, so it comes after that and before every setting below,
    // which it would overwrite. RGB input becomes YCbCr and CMYK stays CMYK, hence only Rgb and
    // Ycck are set by hand.
    jpeg_set_defaults(&cinfo);
    if (options.colours == Colours::Rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (options.colours == Colours::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // jpeg_set_colorspace sets this flag too, so the option has to be applied after it.
    if (cmyk)
        cinfo.write_Adobe_marker = options.adobeMarker;
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (!options.subsampled) {
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    // cinfo keeps only a pointer to the script, which must therefore live until compression is
    // finished.
    std::vector<jpeg_scan_info> script;
    if (options.progressive && options.scans > 0) {
        script = scanScript(cinfo.num_components, options.scans);
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    } else if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    cinfo.arith_code = options.arith;
    cinfo.restart_in_rows = options.restartRows;
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<unsigned char> row(std::size_t(source.width()) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* pixels =
            reinterpret_cast<const QRgb*>(source.constScanLine(int(cinfo.next_scanline)));
        unsigned char* out = row.data();
        for (int x = 0; x < source.width(); ++x) {
            if (grey) {
                *out++ = uchar(qGray(pixels[x]));
            } else if (cmyk) {
                // Without the Adobe marker the values are written as plain ink, 0 for none, so the
                // inverted ones are turned back.
                for (unsigned char v : invertedCmyk(pixels[x]))
                    *out++ = options.adobeMarker ? v : uchar(255 - v);
            } else {
                *out++ = uchar(qRed(pixels[x]));
                *out++ = uchar(qGreen(pixels[x]));
                *out++ = uchar(qBlue(pixels[x]));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

QImage solidImage(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray solidJpeg(QSize size, QRgb colour)
{
    // Full chroma resolution and the highest quality keep the decoded colour close to the one
    // asked for.
    return encodeJpeg(solidImage(size, colour), {.subsampled = false, .quality = 100});
}

QByteArray pngBytes(QSize size, QRgb colour)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solidImage(size, colour).save(&buffer, "PNG");
    return png;
}

namespace {

int segmentLength(const QByteArray& jpeg, qsizetype at)
{
    // Big-endian, and it counts its own two bytes but not the two of the marker.
    return uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
}

} // namespace

qsizetype findMarker(const QByteArray& jpeg, const std::function<bool(uchar marker)>& wanted)
{
    qsizetype at = 2; // after SOI
    // Four bytes must remain, as the marker and its length are both read.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (wanted(marker))
            return at;
        // Coded data follows the scan header and cannot be stepped over by a length, so the search
        // ends at the first scan.
        if (marker == 0xda)
            return -1;
        // A segment at 2 with a length of 16 puts the next marker at 20.
        at += 2 + segmentLength(jpeg, at);
    }
    return -1;
}

qsizetype startOfFrame(const QByteArray& jpeg)
{
    return findMarker(jpeg, [](uchar m) {
        // 0xc4, 0xc8 and 0xcc lie within the range but do not start a frame: they are Huffman
        // tables, a reserved code and arithmetic conditioning.
        return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
    });
}

qsizetype startOfScan(const QByteArray& jpeg)
{
    return findMarker(jpeg, [](uchar m) { return m == 0xda; });
}

qsizetype endOfFirstScanHeader(const QByteArray& jpeg)
{
    const qsizetype sos = startOfScan(jpeg);
    return sos + 2 + segmentLength(jpeg, sos);
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = startOfFrame(jpeg);
    if (sof < 0)
        qFatal("The fixture has no frame header");
    // After the marker and length come one byte of precision at +4, then height before width, each
    // high byte first: a width of 300 is stored as 0x01 0x2c.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

QByteArray withPrecision(QByteArray jpeg, int bits)
{
    const qsizetype sof = startOfFrame(jpeg);
    if (sof < 0)
        qFatal("The fixture has no frame header");
    jpeg[sof + 4] = char(bits);
    return jpeg;
}

bool writeFile(const QString& name, const QByteArray& bytes, bool append)
{
    QFile file(name);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // QFile buffers what it is given, so a failure to write may show only in flush().
    return file.open(mode) && file.write(bytes) == bytes.size() && file.flush();
}

int openDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the one opendir holds itself
}

qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    // Files in /proc report a size of 0, so the loop reads until a line comes back empty; a blank
    // line would still hold its newline.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // The colon in the prefix keeps a key from matching a longer one. "VmRSS:  5120 kB" is cut
        // to "5120 kB" and gives 5120.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 residentKiB()
{
    return statusKiB("VmRSS");
}

} // namespace fixture
