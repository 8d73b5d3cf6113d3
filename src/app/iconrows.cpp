// Turns one of the icon's PNG files into the rows of pixels the program carries: the icon is
// needed before the window first shows, and decoding six PNGs there would hold up every start
// (bench/ANALYSIS.md). Each pixel is the X11 window icon's 32-bit ARGB, not premultiplied,
// stored little-endian: blue, green, red, alpha.
//
// usage: licht_iconrows ICON.png ROWS.rgba
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: licht_iconrows ICON.png ROWS.rgba\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QImage icon(source, "PNG");
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "licht_iconrows: %s is not a square PNG picture\n", argv[1]);
        return 1;
    }
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    QByteArray rows;
    rows.reserve(qsizetype(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = row[x];
            rows.append(char(qBlue(pixel)));
            rows.append(char(qGreen(pixel)));
            rows.append(char(qRed(pixel)));
            rows.append(char(qAlpha(pixel)));
        }
    }
    QFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        target.write(rows) != rows.size() || !target.flush()) {
        std::fprintf(stderr, "licht_iconrows: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
