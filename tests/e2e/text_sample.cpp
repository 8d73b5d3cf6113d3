// Draws texts with room all around them, black on white, so that the end-to-end cases can
// compare a caption on the screen with the same text drawn whole.
//
//   text_sample OUTDIR FAMILY POINTS TEXT...
//
// For the i-th TEXT (from 0) it writes OUTDIR/i-0.pgm at POINTS points and OUTDIR/i-N.pgm
// at every smaller pixel size N of the family down to 6 pixels. FAMILY "-" is the toolkit's
// own font, whichever family the machine's font configuration makes of it. Run on the same
// display and with the same environment as the program, it draws as the program does, and
// says on stdout which family it drew in.
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstdio>

namespace {

bool writeSample(const QString& path, const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    const int room = metrics.height();
    QImage canvas(metrics.horizontalAdvance(text) + 4 * room, 3 * room, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(2 * room, room + metrics.ascent()), text);
    }
    return canvas.convertToFormat(QImage::Format_Grayscale8).save(path, "PGM");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const double points = args.size() >= 5 ? args[3].toDouble(&ok) : 0;
    if (!ok || points <= 0) {
        std::fprintf(stderr, "usage: text_sample OUTDIR FAMILY POINTS TEXT...\n");
        return 2;
    }
    const QDir out(args[1]);
    QFont font = args[2] == QLatin1String("-") ? QGuiApplication::font() : QFont(args[2]);
    font.setPixelSize(1);
    QFont atPoints = font;
    atPoints.setPointSizeF(points);
    std::printf("%s\n", qPrintable(QFontInfo(atPoints).family()));
    const double dpi = app.primaryScreen()->logicalDotsPerInchY();
    const int pixels = int(std::ceil(points * dpi / 72.0));
    for (int i = 4; i < args.size(); ++i) {
        const QString prefix = QString::number(i - 4) + QLatin1Char('-');
        bool written =
            writeSample(out.filePath(prefix + QStringLiteral("0.pgm")), args[i], atPoints);
        QFont atPixels = font;
        for (int size = pixels - 1; size >= 6; --size) {
            atPixels.setPixelSize(size);
            written =
                written &&
                writeSample(out.filePath(prefix + QString::number(size) + QStringLiteral(".pgm")),
                            args[i], atPixels);
        }
        if (!written) {
            std::fprintf(stderr, "text_sample: cannot write to %s\n", qPrintable(args[1]));
            return 1;
        }
    }
    return 0;
}
