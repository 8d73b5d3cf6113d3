#pragma once

// Picture files for tests, benchmarks and fuzz seeds, made in code with libjpeg-turbo's own
// encoder, so every byte of a fixture is known and no image plugin is involved.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace fixture {

enum class Colours { YCbCr, Rgb, Grey, Cmyk, Ycck };

struct JpegOptions
{
    Colours colours = Colours::YCbCr;
    bool progressive = false;
    int scans = 0; // progressive in exactly so many scans (up to 694 per component); 0: libjpeg's
    bool arith = false;
    bool adobeMarker = true; // only matters for CMYK and YCCK
    bool subsampled = true;  // false: every component at full resolution
    int quality = 90;
    int restartRows = 0; // a restart marker every so many MCU rows; 0 for none
};

QByteArray encodeJpeg(const QImage& picture, const JpegOptions& options = {});

QImage solidImage(QSize size, QRgb colour);

// A one-colour JPEG at full chroma resolution and top quality: it decodes to within a few
// steps of the colour, so a pixel tells which picture is shown.
QByteArray solidJpeg(QSize size, QRgb colour);

// A good picture in the wrong format (PNG is built into QtGui).
QByteArray pngBytes(QSize size, QRgb colour);

// Taking a JPEG stream apart, and changing it in place. Offsets are those of a marker's
// FF byte; -1 where there is none before the first scan's data.
qsizetype findMarker(const QByteArray& jpeg, const std::function<bool(uchar marker)>& wanted);
qsizetype startOfFrame(const QByteArray& jpeg);
qsizetype startOfScan(const QByteArray& jpeg);
qsizetype endOfFirstScanHeader(const QByteArray& jpeg);
// The same stream with another size or sample precision in its frame header.
QByteArray withFrameSize(QByteArray jpeg, int width, int height);
QByteArray withPrecision(QByteArray jpeg, int bits);

bool writeFile(const QString& name, const QByteArray& bytes, bool append = false);

// Open descriptors of this process; a value from /proc/self/status in KiB (such as VmRSS
// or VmSize), and the resident memory in KiB.
int openDescriptors();
qint64 statusKiB(const char* key);
qint64 residentKiB();

} // namespace fixture
