// Writes the fuzzer's starting corpus: small JPEG files of every kind the loader has to cope
// with, made by libjpeg-turbo's own compressor, so that no binary files live in the repository.
//   make_seeds <folder>
#include "jpegfixture.h"

#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <string>

namespace {

using fixture::Colours;
using fixture::JpegOptions;

struct Seed
{
    const char* name;
    int width;
    int height;
    JpegOptions options;
};

// Colours that change across the picture, so every block has something to code.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto channel = [x, y](int c) {
                return (x * (3 + c) + y * (5 - c) + c * 60) & 0xff;
            };
            image.setPixel(x, y, qRgb(channel(0), channel(1), channel(2)));
        }
    }
    return image;
}

bool write(const std::string& path, const QByteArray& bytes, qsizetype count)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written =
        std::fwrite(bytes.constData(), 1, std::size_t(count), file) == std::size_t(count);
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    // Small pictures keep each run fast; odd sizes leave partial MCUs at the edges.
    const Seed seeds[] = {
        {"baseline", 33, 17, {.quality = 75}},
        {"baseline-444", 16, 16, {.subsampled = false, .quality = 75}},
        {"progressive", 40, 24, {.progressive = true, .quality = 75}},
        {"rgb", 19, 9, {.colours = Colours::Rgb, .quality = 75}},
        {"greyscale", 24, 31, {.colours = Colours::Grey, .quality = 75}},
        {"greyscale-progressive", 9, 9, {.colours = Colours::Grey, .progressive = true}},
        {"cmyk", 20, 12, {.colours = Colours::Cmyk, .quality = 75}},
        {"cmyk-no-adobe", 12, 12, {.colours = Colours::Cmyk, .adobeMarker = false}},
        {"ycck-progressive", 17, 15, {.colours = Colours::Ycck, .progressive = true}},
        {"restart", 48, 40, {.quality = 75, .restartRows = 1}},
        {"restart-progressive", 48, 40, {.progressive = true, .quality = 75, .restartRows = 1}},
        {"one-pixel", 1, 1, {.quality = 75}},
        {"quality-100", 16, 8, {.quality = 100}},
    };

    int files = 0;
    for (const Seed& seed : seeds) {
        const QByteArray jpeg = fixture::encodeJpeg(pattern(seed.width, seed.height), seed.options);
        if (!write(folder + "/" + seed.name + ".jpg", jpeg, jpeg.size())) {
            std::perror(folder.c_str());
            return 1;
        }
        ++files;
        // Cut short: in the headers, right after them and inside the scan data.
        for (const qsizetype cut : {jpeg.size() / 8, jpeg.size() / 3, jpeg.size() * 2 / 3}) {
            const std::string name =
                folder + "/" + seed.name + "-cut-" + std::to_string(cut) + ".jpg";
            if (!write(name, jpeg, cut)) {
                std::perror(name.c_str());
                return 1;
            }
            ++files;
        }
    }
    std::printf("%d seeds in %s\n", files, folder.c_str());
    return 0;
}
