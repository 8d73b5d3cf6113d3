// Makes every picture the program ships: the start picture, the three lake pictures it
// loads at run time and the application icon. Run it with the repository root as its
// argument (tools/make-assets.sh does); it overwrites the files in place.

#include "jpegfile.h"
#include "lakescene.h"
#include "lampicon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

namespace {

// The start picture stands in until the first lake picture is loaded; the window and the
// resource bundle are laid out for a picture of this size and about this many bytes.
constexpr QSize kInitialSize(166, 189);
constexpr qsizetype kInitialBytes = 14825;
// The lake pictures fill the window's picture area exactly.
constexpr QSize kLakeSize(165, 191);
constexpr int kLakeQuality = 90;
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(data.size()));
    return true;
}

bool writeIcon(const QString& path, const QImage& icon)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!icon.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %lld bytes\n", qPrintable(path),
                static_cast<long long>(QFileInfo(path).size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The image writers look up their handlers through the application object.
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() > 2) {
        std::fprintf(stderr, "usage: licht_assets [repository root]\n");
        return 2;
    }
    const QDir root(arguments.size() == 2 ? arguments[1] : QStringLiteral("."));
    bool ok = true;

    const QImage initial = assets::paintLake(kInitialSize, assets::duskLight());
    const int quality = assets::qualityForSize(initial, kInitialBytes);
    std::printf("initial.jpg quality %d\n", quality);
    ok &= writeFile(root.filePath("resources/initial.jpg"), assets::encodeJpeg(initial, quality));

    const struct
    {
        const char* file;
        assets::LakeLight light;
    } lakes[] = {
        {"Bilder/See_gelb.jpg", assets::goldenLight()},
        {"Bilder/See_blau.jpg", assets::nightLight()},
        {"Bilder/See_rot.jpg", assets::alarmLight()},
    };
    for (const auto& lake : lakes) {
        const QImage picture = assets::paintLake(kLakeSize, lake.light);
        ok &= writeFile(root.filePath(QString::fromLatin1(lake.file)),
                        assets::encodeJpeg(picture, kLakeQuality));
    }

    for (const int size : kIconSizes) {
        const QImage icon = assets::paintLampIcon(size);
        // The build turns each into the rows of pixels the program carries.
        ok &=
            writeIcon(root.filePath(QStringLiteral("resources/icon/licht-%1.png").arg(size)), icon);
    }
    return ok ? 0 : 1;
}
