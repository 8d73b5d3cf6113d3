// Google Benchmark figures that each come with their reference, measured in the same run
// with their repetitions randomly interleaved. The figures are CPU time of the benchmark
// thread: on a shared machine wall time mostly measures the neighbours.
//   refresh/licht     REFRESH plus a synchronous repaint of the shown window
//   refresh/bare      reading and decoding the same picture with libjpeg-turbo alone
//   load_large/licht  licht::loadPicture on a 4000 x 3000 baseline JPEG
//   load_large/bare   reading and decoding that file with libjpeg-turbo alone
#include "application.h"
#include "barejpeg.h"
#include "picturefile.h"
#include "tflicht.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TFLicht* window = nullptr;
std::string largePicture;

constexpr unsigned largeWidth = 4000;
constexpr unsigned largeHeight = 3000;

// Where REFRESH takes its picture from for a given switch state.
const char* lakeFor(bool light)
{
    return light ? "Bilder/See_gelb.jpg" : "Bilder/See_blau.jpg";
}

void refreshLicht(benchmark::State& state)
{
    for (auto _ : state) {
        window->ISLICHT = !window->ISLICHT;
        window->REFRESH();
        window->repaint();
        // Whatever the change left for later belongs to its cost as well.
        QCoreApplication::sendPostedEvents();
    }
    if (window->Image1->picture().size() != QSize(165, 191))
        state.SkipWithError("REFRESH did not show the 165 x 191 lake picture");
}

void refreshBare(benchmark::State& state)
{
    bool light = false;
    for (auto _ : state) {
        light = !light;
        barejpeg::Picture picture = barejpeg::loadBgra(lakeFor(light));
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

bool prepareLargePicture(benchmark::State& state);

void loadLargeLicht(benchmark::State& state)
{
    if (!prepareLargePicture(state))
        return;
    for (auto _ : state) {
        QImage picture = licht::loadPicture(QString::fromStdString(largePicture));
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void loadLargeBare(benchmark::State& state)
{
    if (!prepareLargePicture(state))
        return;
    for (auto _ : state) {
        barejpeg::Picture picture = barejpeg::loadBgra(largePicture);
        benchmark::DoNotOptimize(picture.pixels.get());
    }
}

// A photograph-like test picture: smooth light over the whole frame, ripples, and a
// little grain, so that the entropy decoder has about as much to do as with a real photo.
std::vector<unsigned char> makeLargeJpeg()
{
    std::vector<unsigned char> rgb(std::size_t(largeWidth) * largeHeight * 3);
    std::uint32_t seed = 0x12345678u;
    for (unsigned y = 0; y < largeHeight; ++y) {
        unsigned char* row = rgb.data() + std::size_t(y) * largeWidth * 3;
        for (unsigned x = 0; x < largeWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int ripple = int(((x / 7 + y / 5) ^ (x / 23)) & 31) - 16;
            const int r = int(x * 200 / largeWidth) + 30 + ripple + grain;
            const int g = int(y * 180 / largeHeight) + 40 + grain;
            const int b = 220 - int((x + y) * 160 / (largeWidth + largeHeight)) - ripple + grain;
            row[x * 3 + 0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            row[x * 3 + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            row[x * 3 + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    }
    return barejpeg::encodeRgb(rgb.data(), largeWidth, largeHeight, 90);
}

std::string writeTempFile(const std::vector<unsigned char>& bytes)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/licht-bench-XXXXXX.jpg";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file");
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// Both sides must deliver the same pixels in the same layout, or the ratio compares
// different work.
void checkSameOutput()
{
    const QImage licht = licht::loadPicture(QString::fromStdString(largePicture));
    const barejpeg::Picture bare = barejpeg::loadBgra(largePicture);
    if (licht.format() != QImage::Format_RGB32 || licht.width() != int(bare.width) ||
        licht.height() != int(bare.height) || bare.width != largeWidth ||
        bare.height != largeHeight)
        throw std::runtime_error("the loader and the bare decode disagree on the picture");
    for (unsigned y = 0; y < bare.height; ++y) {
        if (std::memcmp(licht.constScanLine(int(y)),
                        bare.pixels.get() + std::size_t(y) * bare.width * 4,
                        std::size_t(bare.width) * 4) != 0)
            throw std::runtime_error("the loader and the bare decode give different pixels");
    }
}

// Made on first use, outside the timed loops, so that a run of the refresh figures alone
// (e.g. under a profiler) does not wait for it.
bool prepareLargePicture(benchmark::State& state)
{
    static std::string failure;
    if (largePicture.empty() && failure.empty()) {
        try {
            largePicture = writeTempFile(makeLargeJpeg());
            checkSameOutput();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    return failure.empty();
}

} // namespace

int main(int argc, char** argv)
{
    // Interleaving is the point of these runs; flags given on the command line still win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // REFRESH reads Bilder/ below the working directory: the repository's own pictures.
    if (!QDir::setCurrent(QStringLiteral(LICHT_SOURCE_DIR))) {
        std::fprintf(stderr, "cannot enter %s\n", LICHT_SOURCE_DIR);
        return 1;
    }
    licht::Application app(count, args.data());
    TFLicht shown;
    window = &shown;
    shown.show();
    while (!shown.windowHandle() || !shown.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("refresh/licht", refreshLicht)
        ->Repetitions(21)
        ->MinTime(0.1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("refresh/bare", refreshBare)
        ->Repetitions(21)
        ->MinTime(0.1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load_large/licht", loadLargeLicht)
        ->Repetitions(21)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_large/bare", loadLargeBare)
        ->Repetitions(21)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!largePicture.empty())
        ::unlink(largePicture.c_str());
    return 0;
}
