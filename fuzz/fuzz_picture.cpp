// libFuzzer target for the picture loader. Every input goes through the program's own path,
// licht::loadPicture on a file (open, lock, read, size limit, decode), and straight into
// licht::decodeJpeg as well. Both must end in one of the few outcomes the program is built
// for; anything else aborts, and libFuzzer keeps the input.
#include "jpegdecoder.h"
#include "picturefile.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string folder;      // private to this fuzzer process
std::string pictureFile; // <folder>/Bild.jpg, rewritten for every input
QString pictureName;

// Frames that fit the size limit but exceed this many pixels are passed over: a single
// 8192 x 8192 decode takes seconds, and a fuzzer that spends its time there finds nothing
// else. Frames beyond the limit are kept, because refusing them is cheap and is exactly
// what the limit is for. LICHT_FUZZ_MAX_PIXELS=0 keeps every input.
std::uint64_t maxDecodedPixels = std::uint64_t(1) << 20;

[[noreturn]] void broken(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "\n*** invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

void require(bool holds, const char* what, const std::string& detail = {})
{
    if (!holds)
        broken(what, detail);
}

void removeFolder()
{
    ::unlink(pictureFile.c_str());
    ::rmdir(folder.c_str());
}

struct FrameSize
{
    unsigned width;
    unsigned height;
};

// The size in the frame header, found the way libjpeg walks the markers: after SOI it skips
// any bytes up to an FF, swallows fill FFs and stuffed FF 00 pairs, steps over segments by
// their length field and stops at the first SOF. Only baseline, extended and progressive
// Huffman frames count; any other frame type, or SOS, EOI and SOI before one, means no
// picture can come out, so nothing is returned.
std::optional<FrameSize> frameSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return std::nullopt;
    std::size_t at = 2;
    for (;;) {
        while (at < size && data[at] != 0xff)
            ++at;
        while (at < size && data[at] == 0xff)
            ++at;
        if (at >= size)
            return std::nullopt;
        const std::uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // stuffed zero, TEM, RSTn: no length field
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            if (at + 7 > size)
                return std::nullopt;
            return FrameSize{unsigned(data[at + 5]) << 8 | data[at + 6],
                             unsigned(data[at + 3]) << 8 | data[at + 4]};
        }
        // DHT, DAC, DQT, DNL, DRI, APPn, COM: segments libjpeg reads or steps over whole.
        const bool segment = marker == 0xc4 || marker == 0xcc || marker == 0xdb || marker == 0xdc ||
                             marker == 0xdd || (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
        if (!segment)
            return std::nullopt; // SOS, EOI, SOI, other frame types, unknown markers
        if (at + 2 > size)
            return std::nullopt;
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        at += 2 + (length > 2 ? length - 2 : 0);
    }
}

void writePicture(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(pictureFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "cannot write the picture file", std::strerror(errno));
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        require(n > 0, "cannot write the picture file", std::strerror(errno));
        done += std::size_t(n);
    }
    ::close(fd);
}

struct Outcome
{
    QImage picture;
    std::string error; // empty when a picture (or the null picture) came out
};

// Only PictureError is an expected way out; any other exception escapes and aborts.
template <typename Load> Outcome attempt(Load load)
{
    Outcome outcome;
    try {
        outcome.picture = load();
    } catch (const licht::PictureError& error) {
        outcome.error = error.what();
        require(!outcome.error.empty(), "PictureError without a message");
    }
    return outcome;
}

void checkPicture(const QImage& picture, const std::optional<FrameSize>& frame)
{
    require(!picture.isNull(), "null picture for non-empty input");
    require(picture.format() == QImage::Format_RGB32, "picture not in RGB32");
    const long long width = picture.width(), height = picture.height();
    require(width > 0 && height > 0 && width <= 65535 && height <= 65535, "picture size",
            std::to_string(width) + "x" + std::to_string(height));
    require(std::size_t(width * height * 4) <= licht::maxPictureBytes,
            "picture larger than maxPictureBytes");
    require(frame.has_value(), "picture although no frame header was found");
    require(frame->width == width && frame->height == height,
            "picture size differs from the frame header",
            std::to_string(width) + "x" + std::to_string(height) + " for " +
                std::to_string(frame->width) + "x" + std::to_string(frame->height));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder of our own in memory (if there is /dev/shm), so that parallel fuzzers do not
    // share the file and the disk is spared a write per input.
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string name = std::string(base) + "/licht-fuzz-XXXXXX";
        if (::mkdtemp(name.data())) {
            folder = name;
            break;
        }
    }
    require(!folder.empty(), "no temporary folder", std::strerror(errno));
    if (const char* limit = std::getenv("LICHT_FUZZ_MAX_PIXELS"))
        maxDecodedPixels = std::strtoull(limit, nullptr, 10);
    pictureFile = folder + "/Bild.jpg";
    pictureName = QFile::decodeName(QByteArray::fromStdString(pictureFile));
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<FrameSize> frame = frameSize(data, size);
    if (frame && maxDecodedPixels != 0) {
        const std::uint64_t pixels = std::uint64_t(frame->width) * frame->height;
        if (pixels > maxDecodedPixels && pixels * 4 <= licht::maxPictureBytes)
            return -1; // not worth keeping in the corpus either
    }

    writePicture(data, size);
    const Outcome fromFile = attempt([] { return licht::loadPicture(pictureName); });
    const Outcome decoded = attempt([&] { return licht::decodeJpeg(data, size); });

    if (size == 0) {
        require(fromFile.error.empty() && fromFile.picture.isNull(),
                "empty file must give the null picture", fromFile.error);
        require(decoded.error == licht::jpegErrorMessage, "empty data must be a JPEG error",
                decoded.error);
        return 0;
    }

    // The file is a regular, unlocked .jpg that was just written: the loader may neither fail
    // to open it nor find the extension strange, so it can only end like the decoder.
    require(fromFile.error.empty() || fromFile.error == licht::jpegErrorMessage,
            "unexpected message", fromFile.error);
    require(fromFile.error == decoded.error, "file and memory disagree",
            fromFile.error + " / " + decoded.error);
    if (!fromFile.error.empty())
        return 0;

    checkPicture(fromFile.picture, frame);
    // Same bytes, same decoder: any difference means pixels that were never written.
    require(fromFile.picture == decoded.picture, "file and memory decode differently");
    return 0;
}
