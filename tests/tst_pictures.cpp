/*
 * Loads small pictures by name with licht::loadPicture and checks the error message or the decoded
 * size, format and pixels. The JPEG streams are encoded or cut to shape in memory and written to
 * files in a folder that init() sets up before each data row and cleanup() removes. loadError()
 * turns a thrown PictureError into a string, so a single comparison covers success and failure,
 * with an empty string meaning success. Child processes hold file locks where a row needs a
 * competing owner. The last tests load the same names repeatedly, to show that nothing of an
 * earlier picture is reused and no file descriptor stays open.
 */
#include "jpegdecoder.h"
#include "picturefile.h"

#include "expected.h"
#include "fiforescuer.h"
#include "jpegfixture.h"
#include "picturefolder.h"
#include "surroundings.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

using licht::loadPicture;
using licht::PictureError;

namespace {

// ---- Making JPEG streams -------------------------------------------------------------------

using namespace fixture;

// Four distinct quadrants: a swapped channel, a flipped or shifted row shows at once.
QImage quadrants(QSize size, const QList<QRgb>& colours)
{
    QImage image(size, QImage::Format_RGB32);
    // Colours are indexed top left, top right, bottom left, bottom right. With odd sizes the right
    // and lower parts get the extra pixel: 37 x 23 splits at column 18 and row 11, leaving 19
    // columns and 12 rows. The list must hold at least four colours.
    const int halfW = size.width() / 2, halfH = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = colours[(y < halfH ? 0 : 2) + (x < halfW ? 0 : 1)];
    }
    return image;
}

QByteArray smallJpeg(const JpegOptions& options = {})
{
    // Neither 37 nor 23 is a multiple of 8, so the last JPEG blocks in each direction are only
    // partly covered by the picture.
    return encodeJpeg(quadrants({37, 23}, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffc86432}),
                      options);
}

// Taking JPEG streams apart: findMarker, startOfFrame, startOfScan, endOfFirstScanHeader,
// withFrameSize and withPrecision come with the fixtures.

QByteArray pngBytes()
{
    return fixture::pngBytes({20, 10}, 0xff336699);
}

QByteArray garbage()
{
    // The bytes may start uninitialised because the loop below writes each one.
    QByteArray bytes(4096, Qt::Uninitialized);
    // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // arithmetic is unsigned, and its overflow simply wraps.
    quint32 state = 12345;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        b = char(state >> 24);
    }
    return bytes;
}

// ---- Files and processes ---------------------------------------------------------------------

// Another process holding a flock on a file, for as long as this object lives. flock locks
// belong to open file descriptions, so the holder could even be this process; a child makes
// the situation the same as with a real writer.
class LockHolder
{
public:
    // Returns once the child has reported whether it got the lock, so the caller can go straight
    // on to the load. If a pipe or the fork fails, holds() stays false; callers have to check it.
    LockHolder(const QString& path, int operation)
    {
        // The child writes one byte to "ready" to report the lock; the parent keeps the write end
        // of "release" open for as long as the lock is to last.
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        // Encoded before the fork, so the child needs nothing but system calls and never allocates
        // memory.
        const QByteArray name = QFile::encodeName(path);
        pid_ = ::fork();
        // The child must close its own copy of the write end of "release". With that copy open,
        // its read below would never see end of file and it would never exit.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // This descriptor is deliberately left open: the lock belongs to it and lasts until
            // the child exits.
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            // Becomes 1 only if both the open and the lock succeeded. The callers pass no LOCK_NB,
            // so a conflicting lock would make the child wait here, and the constructor with it.
            const char ok = fd >= 0 && ::flock(fd, operation) == 0;
            if (::write(ready[1], &ok, 1) == 1) {
                char c;
                // Nothing is ever written to this pipe. The read blocks until the parent closes
                // its end and then returns 0; an interrupted read is retried, as leaving early
                // would drop the lock.
                while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        // Stays 0 if the child dies before reporting or was never forked: with no write end left
        // open, the read returns end of file and holds_ becomes false.
        char ok = 0;
        while (::read(ready[0], &ok, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        holds_ = pid_ > 0 && ok == 1;
    }
    ~LockHolder()
    {
        if (release_ >= 0)
            ::close(release_); // the child sees end of file and leaves, dropping the lock
        // Must follow the close above, since the child waits for that and the two processes would
        // otherwise wait for each other. Once this returns, the lock is gone and no zombie is
        // left.
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holds() const { return holds_; }

private:
    // -1 means that there is no child to wait for, and in release_ that there is no pipe end to
    // close, so the destructor also copes with a constructor that gave up early.
    pid_t pid_ = -1;
    int release_ = -1;
    bool holds_ = false;
};

using fixture::FifoRescuer;

// The message of the PictureError the load threw, or an empty string if it threw none.
QString loadError(const QString& name, QImage* picture = nullptr)
{
    // Exceptions of other types pass through and fail the test. On a PictureError *picture keeps
    // its former value, because it is assigned only after the load has returned.
    try {
        QImage image = loadPicture(name);
        if (picture)
            *picture = image;
    } catch (const PictureError& e) {
        // Reads the message as UTF-8, which the names with umlauts depend on, and stops at the
        // first NUL.
        return QString::fromStdString(e.what());
    }
    return {};
}

using expected::near;
using expected::openError;
const QString jpegError = expected::jpegError();
const QString unknownExtension = expected::unknownExtension();

QByteArray describe(QRgb rgb)
{
    return QByteArray::number(qRed(rgb)) + ',' + QByteArray::number(qGreen(rgb)) + ',' +
           QByteArray::number(qBlue(rgb)) + " alpha " + QByteArray::number(qAlpha(rgb));
}

} // namespace

// What outcomes() makes at the path before loading. The two lock kinds also write a regular file
// and then have a child process lock it.
enum class Fixture { Nothing, File, Directory, Fifo, DanglingSymlink, ExclusiveLock, SharedLock };
enum class Replacement { RenameOver, Rewrite, RewriteKeepingLengthAndTime };

// The test tables store these types as QVariant values. The macro specialises a Qt template and
// therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(Replacement)
Q_DECLARE_METATYPE(JpegOptions)

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void noPermission_data();
    void noPermission();
    void colours_data();
    void colours();
    void replacedFile_data();
    void replacedFile();
    void embeddedNul();
    void noDescriptorLeft();

private:
    std::optional<fixture::PictureFolder> folder_;
};

// Picture names are relative to the working directory, so every test gets a fresh one.
void TestPictures::init()
{
    folder_.emplace();
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));
}

// Qt Test calls this after each data row, including a failed one, so no files carry over to the
// next row.
void TestPictures::cleanup()
{
    folder_.reset();
}

// A row expects either an error or a picture: with an error the size is left invalid and not
// looked at, and without one the error is empty.
void TestPictures::outcomes_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("path"); // where the fixture is made
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name"); // what is loaded
    QTest::addColumn<QString>("error");
    QTest::addColumn<QSize>("size");

    // If no name is given, the path itself is loaded. The default is a null string, which isNull()
    // tells apart from a name that is empty on purpose.
    const auto fails = [](const char* tag, Fixture fixture, const QString& path,
                          const QByteArray& content, const QString& error,
                          const QString& name = {}) {
        QTest::newRow(tag) << fixture << path << content << (name.isNull() ? path : name) << error
                           << QSize();
    };
    const auto loads = [](const char* tag, const QString& name, const QByteArray& content,
                          QSize size) {
        QTest::newRow(tag) << Fixture::File << name << content << name << QString() << size;
    };

    const QByteArray jpeg = smallJpeg();
    const QByteArray progressive = smallJpeg({.progressive = true});
    const QSize small(37, 23);

    // Opening
    fails("missing file", Fixture::Nothing, "See_gelb.jpg", {}, openError("See_gelb.jpg"));
    // For Fixture::Nothing outcomes() does not make the parent folder either, so here even
    // "Bilder" is absent.
    fails("missing folder", Fixture::Nothing, "Bilder/See_gelb.jpg", {},
          openError("Bilder/See_gelb.jpg"));
    fails("name kept verbatim", Fixture::Nothing, "./Bilder/../Bilder//See_gelb.jpg", {},
          openError("./Bilder/../Bilder//See_gelb.jpg"));
    fails("non-ASCII name", Fixture::Nothing, "Bilder/Schöner See.jpg", {},
          openError("Bilder/Schöner See.jpg"));
    // The file exists in "Bilder" but is asked for by its bare name, so a loader that searched the
    // subfolder would fail this row.
    fails("only the working directory", Fixture::File, "Bilder/See_gelb.jpg", jpeg,
          openError("See_gelb.jpg"), "See_gelb.jpg");
    // Another process's exclusive lock counts as a failure to open, although the file is readable.
    // The shared lock further down must not get in the way.
    fails("exclusive lock held", Fixture::ExclusiveLock, "See_gelb.jpg", jpeg,
          openError("See_gelb.jpg"));
    fails("directory", Fixture::Directory, "See_gelb.jpg", {}, openError("See_gelb.jpg"));
    fails("FIFO", Fixture::Fifo, "See_gelb.jpg", {}, openError("See_gelb.jpg"));
    fails("dangling symlink", Fixture::DanglingSymlink, "See_gelb.jpg", {},
          openError("See_gelb.jpg"));
    // Written out in full because loads() always makes a plain, unlocked file.
    QTest::newRow("shared lock held")
        << Fixture::SharedLock << "See_gelb.jpg" << jpeg << "See_gelb.jpg" << QString() << small;

    // Choosing the decoder: by name only, and only once the file is open
    fails("missing, unknown extension", Fixture::Nothing, "See_gelb.png", {},
          openError("See_gelb.png"));
    fails("directory, unknown extension", Fixture::Directory, "See_gelb.png", {},
          openError("See_gelb.png"));
    fails("JPEG named .png", Fixture::File, "See_gelb.png", jpeg, unknownExtension);
    fails("empty, named .png", Fixture::File, "See_gelb.png", {}, unknownExtension);
    fails("no period", Fixture::File, "See_gelb", jpeg, unknownExtension);
    fails("empty extension", Fixture::File, "See_gelb.", jpeg, unknownExtension);
    // What counts is the part after the last period, here "bak".
    fails("extension not last", Fixture::File, "See_gelb.jpg.bak", jpeg, unknownExtension);
    loads("upper-case JPG", "X.JPG", jpeg, small);
    loads("jpeg without base name", ".jpeg", jpeg, small);
    loads("jpe", ".jpe", jpeg, small);
    loads("jfif", ".jfif", jpeg, small);
    loads("mixed case", "Bild.JfIf", jpeg, small);
    loads("in a folder, non-ASCII", "Bilder/Schöner See.jpg", jpeg, small);

    // Content
    QTest::newRow("empty file") << Fixture::File << "See_gelb.jpg" << QByteArray() << "See_gelb.jpg"
                                << QString() << QSize(0, 0);
    fails("PNG named .jpg", Fixture::File, "See_gelb.jpg", pngBytes(), jpegError);
    fails("garbage", Fixture::File, "See_gelb.jpg", garbage(), jpegError);
    // The first two bytes are the start-of-image marker and nothing more.
    fails("only SOI", Fixture::File, "See_gelb.jpg", jpeg.left(2), jpegError);
    fails("cut before the first scan", Fixture::File, "See_gelb.jpg", jpeg.left(startOfScan(jpeg)),
          jpegError);
    // This row and the one before it mark the border: without a scan header the load fails, but
    // once the header is there, missing picture data is no error and the picture has its full
    // size.
    loads("cut right after the first scan header", "See_gelb.jpg",
          jpeg.left(endOfFirstScanHeader(jpeg)), small);
    // The cut falls halfway between the end of the scan header and the end of the file.
    loads("cut inside the scan", "See_gelb.jpg",
          jpeg.left((endOfFirstScanHeader(jpeg) + jpeg.size()) / 2), small);
    loads("progressive, cut after the first scan header", "See_gelb.jpg",
          progressive.left(endOfFirstScanHeader(progressive)), small);
    loads("trailing garbage", "See_gelb.jpg", jpeg + garbage(), small);
    loads("baseline", "See_gelb.jpg", jpeg, small);
    loads("progressive", "See_gelb.jpg", progressive, small);
    loads("greyscale", "See_gelb.jpg", smallJpeg({.colours = Colours::Grey}), small);
    loads("RGB", "See_gelb.jpg", smallJpeg({.colours = Colours::Rgb}), small);
    loads("CMYK", "See_gelb.jpg", smallJpeg({.colours = Colours::Cmyk}), small);
    loads("YCCK, progressive", "See_gelb.jpg",
          smallJpeg({.colours = Colours::Ycck, .progressive = true}), small);
    fails("arithmetic", Fixture::File, "See_gelb.jpg", smallJpeg({.arith = true}), jpegError);
    fails("arithmetic, progressive", Fixture::File, "See_gelb.jpg",
          smallJpeg({.progressive = true, .arith = true}), jpegError);
    fails("12-bit", Fixture::File, "See_gelb.jpg", withPrecision(jpeg, 12), jpegError);
    // Scan limit: a scan walks the whole frame however few bytes it has
    loads("progressive, as many scans as allowed", "See_gelb.jpg",
          smallJpeg({.progressive = true, .scans = licht::maxScans}), small);
    // Both scan rows take the limit from licht::maxScans and follow it if it changes. The size
    // rows below spell out 8192 and would have to be edited.
    fails("progressive, one scan more", Fixture::File, "See_gelb.jpg",
          smallJpeg({.progressive = true, .scans = licht::maxScans + 1}), jpegError);

    // Size limit: width * height * 4 bytes at most maxPictureBytes (8192 * 8192 * 4)
    const QByteArray tiny = encodeJpeg(solidImage({16, 16}, 0xff808080));
    fails("65000 x 65000", Fixture::File, "See_gelb.jpg", withFrameSize(tiny, 65000, 65000),
          jpegError);
    // 32768 * 32768 * 4 is exactly 2 to the power of 32, which becomes 0 in 32-bit arithmetic and
    // would slip under the limit.
    fails("product wraps at 32 bits", Fixture::File, "See_gelb.jpg",
          withFrameSize(tiny, 32768, 32768), jpegError);
    // 8192 * 8193 * 4 = 268468224 bytes, one row of 32768 bytes more than the 268435456 allowed.
    fails("one row over the limit", Fixture::File, "See_gelb.jpg", withFrameSize(tiny, 8192, 8193),
          jpegError);
    // Exactly at the limit, which is still allowed. The scan was encoded for 16 x 16 pixels, so
    // this row also relies on missing picture data being no error.
    loads("largest allowed", "See_gelb.jpg", withFrameSize(tiny, 8192, 8192), QSize(8192, 8192));
}

void TestPictures::outcomes()
{
    QFETCH(Fixture, fixture);
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(QString, error);
    QFETCH(QSize, size);

    // For a name without a folder, path() is ".", which mkpath() accepts as existing.
    if (fixture != Fixture::Nothing)
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QByteArray bytes = QFile::encodeName(path);
    switch (fixture) {
    case Fixture::Nothing:
        break;
    case Fixture::File:
    case Fixture::ExclusiveLock:
    case Fixture::SharedLock:
        QVERIFY(writeFile(path, content));
        break;
    case Fixture::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Fixture::Fifo:
        QCOMPARE(::mkfifo(bytes.constData(), 0644), 0);
        break;
    case Fixture::DanglingSymlink:
        // The target is never created, so the link exists but cannot be opened.
        QCOMPARE(::symlink("nirgends.jpg", bytes.constData()), 0);
        break;
    }
    // Declared outside the if so that the lock is still held during the load; leaving the function
    // by any return ends the child.
    std::optional<LockHolder> lock;
    if (fixture == Fixture::ExclusiveLock || fixture == Fixture::SharedLock) {
        lock.emplace(path, fixture == Fixture::ExclusiveLock ? LOCK_EX : LOCK_SH);
        // Without this check a lock that was never taken would let the shared-lock row pass
        // without testing anything.
        QVERIFY(lock->holds());
    }
    // Opening a FIFO for reading normally waits for a writer. The rescuer keeps such a loader from
    // hanging the test, and its stop() tells whether it had to step in.
    std::optional<FifoRescuer> rescuer;
    if (fixture == Fixture::Fifo)
        rescuer.emplace(path);

    QImage picture;
    const QString message = loadError(name, &picture);

    // Checked before the message, so a loader that blocked is reported as such and not as a wrong
    // message.
    if (rescuer)
        QVERIFY2(!rescuer->stop(), "the loader blocked on a FIFO");
    QCOMPARE(message, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(picture.size(), size);
    // Only the empty-file row gets here with an empty size: it expects no error and a null
    // picture, which has no pixel format to compare.
    if (size.isEmpty()) {
        QVERIFY(picture.isNull());
    } else {
        QCOMPARE(picture.format(), QImage::Format_RGB32);
    }
}

// Root reads any file whatever its mode, so this only runs for ordinary users.
void TestPictures::noPermission_data()
{
    QTest::addColumn<QString>("locked"); // what loses its permissions
    QTest::newRow("file") << "Bilder/See_gelb.jpg";
    // Without search permission on the folder, the file inside cannot be reached, although its own
    // mode is unchanged.
    QTest::newRow("folder") << "Bilder";
}

void TestPictures::noPermission()
{
    QFETCH(QString, locked);
    if (::geteuid() == 0)
        QSKIP("root ignores file modes");
    const QString name = QStringLiteral("Bilder/See_gelb.jpg");
    QVERIFY(QDir().mkdir("Bilder"));
    QVERIFY(writeFile(name, smallJpeg()));
    const QByteArray path = QFile::encodeName(locked);
    // Kept to restore the mode afterwards. st_mode also contains the file type, which the mask
    // removes before chmod.
    struct stat before;
    QCOMPARE(::stat(path.constData(), &before), 0);
    QCOMPARE(::chmod(path.constData(), 0), 0);
    // Only stored here: QCOMPARE returns on failure, so the comparison has to wait until the
    // permissions are back.
    const QString message = loadError(name);
    ::chmod(path.constData(), before.st_mode & 07777); // or the temporary folder stays behind
    QCOMPARE(message, openError(name));
}

void TestPictures::colours_data()
{
    QTest::addColumn<JpegOptions>("options");
    QTest::addColumn<QList<QRgb>>("quadrantColours");
    // The allowed deviation handed to near(). Rows that go through a YCbCr or YCCK conversion get
    // 4, because its rounding adds to the coding loss; coarse quantisation at quality 30 gets 24.
    QTest::addColumn<int>("tolerance");

    const QList<QRgb> colourful{0xffff0000, 0xff00ff00, 0xff0000ff, 0xffc86432};
    // Equal red, green and blue, since a greyscale stream keeps brightness alone and could not
    // give back the other list.
    const QList<QRgb> greys{0xff000000, 0xff555555, 0xffaaaaaa, 0xffffffff};
    QTest::newRow("YCbCr") << JpegOptions{.quality = 100} << colourful << 4;
    QTest::newRow("YCbCr, progressive")
        << JpegOptions{.progressive = true, .quality = 100} << colourful << 4;
    QTest::newRow("RGB") << JpegOptions{.colours = Colours::Rgb, .quality = 100} << colourful << 2;
    QTest::newRow("greyscale") << JpegOptions{.colours = Colours::Grey, .quality = 100} << greys
                               << 2;
    QTest::newRow("Adobe CMYK") << JpegOptions{.colours = Colours::Cmyk, .quality = 100}
                                << colourful << 3;
    QTest::newRow("Adobe YCCK") << JpegOptions{.colours = Colours::Ycck, .quality = 100}
                                << colourful << 4;
    // Expects the same colours as the row with the marker, so the result must not depend on the
    // marker being there.
    QTest::newRow("CMYK without Adobe marker")
        << JpegOptions{.colours = Colours::Cmyk, .adobeMarker = false, .quality = 100} << colourful
        << 3;
    QTest::newRow("low quality") << JpegOptions{.quality = 30} << colourful << 24;
}

// Round trip through the encoder: the decoded quadrants must carry the colours put in, and
// every pixel must be opaque, as Format_RGB32 demands.
void TestPictures::colours()
{
    QFETCH(JpegOptions, options);
    QFETCH(QList<QRgb>, quadrantColours);
    QFETCH(int, tolerance);

    const QSize size(64, 48);
    QVERIFY(writeFile("Farben.jpg", encodeJpeg(quadrants(size, quadrantColours), options)));
    QImage picture;
    QCOMPARE(loadError("Farben.jpg", &picture), QString());
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    // In the order in which quadrants() takes its colours. Each point is at least 12 pixels away
    // from the borders between quadrants, where lossy coding blends neighbouring colours.
    const std::array<QPoint, 4> centres{QPoint(16, 12), QPoint(48, 12), QPoint(16, 36),
                                        QPoint(48, 36)};
    for (int i = 0; i < 4; ++i) {
        const QRgb actual = picture.pixel(centres[i]);
        QVERIFY2(near(actual, quadrantColours[i], tolerance),
                 "quadrant " + QByteArray::number(i) + ": got " + describe(actual) + ", expected " +
                     describe(quadrantColours[i]));
    }
    for (int y = 0; y < picture.height(); ++y) {
        // Reads the stored values directly, because pixel() reports full opacity for Format_RGB32
        // whatever the alpha byte holds.
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            QVERIFY2(qAlpha(line[x]) == 0xff,
                     "not opaque at " + QByteArray::number(x) + ',' + QByteArray::number(y));
    }
}

void TestPictures::replacedFile_data()
{
    QTest::addColumn<Replacement>("replacement");
    QTest::newRow("renamed over") << Replacement::RenameOver;
    QTest::newRow("rewritten") << Replacement::Rewrite;
    // Same inode, length and modification time: only the bytes tell the pictures apart.
    QTest::newRow("rewritten, same length and time") << Replacement::RewriteKeepingLengthAndTime;
}

// Loads one name twice with the file changed in between. A loader that remembered pictures by
// name, or by length and time, would return the red one again.
void TestPictures::replacedFile()
{
    QFETCH(Replacement, replacement);
    const bool sameLength = replacement == Replacement::RewriteKeepingLengthAndTime;
    QByteArray first = encodeJpeg(solidImage({16, 16}, 0xffff0000));
    // Where the length may differ, the size differs too, so the second picture is recognised by
    // both its size and its colour.
    QByteArray second =
        encodeJpeg(solidImage(sameLength ? QSize(16, 16) : QSize(24, 8), 0xff0000ff));
    if (sameLength) {
        // The decoder stops at EOI, so padding after it changes nothing.
        const qsizetype length = std::max(first.size(), second.size());
        // Only the shorter stream grows: with 600 and 610 bytes, the first gets 10 zero bytes and
        // the second none.
        first.append(length - first.size(), '\0');
        second.append(length - second.size(), '\0');
    }

    const QString name = QStringLiteral("See_gelb.jpg");
    QVERIFY(writeFile(name, first));
    QImage picture;
    QCOMPARE(loadError(name, &picture), QString());
    QCOMPARE(picture.size(), QSize(16, 16));
    QVERIFY(near(picture.pixel(8, 8), 0xffff0000, 4));

    // Has to be read before the file is written again, which changes it.
    const QDateTime modified = QFileInfo(name).lastModified();
    if (replacement == Replacement::RenameOver) {
        QVERIFY(writeFile("neu.jpg", second));
        // The name now refers to another file with an inode of its own, whereas the other two
        // cases write to the existing name.
        QCOMPARE(std::rename("neu.jpg", "See_gelb.jpg"), 0);
    } else {
        QVERIFY(writeFile(name, second));
    }
    if (sameLength) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        // Confirms that time and length really match; otherwise the row would pass without having
        // tested the hard case.
        QCOMPARE(QFileInfo(name).lastModified(), modified);
        QCOMPARE(QFileInfo(name).size(), first.size());
    }

    // picture still holds the red image at this point and would keep it if the load failed, so the
    // message is checked first.
    QCOMPARE(loadError(name, &picture), QString());
    const QSize expected = sameLength ? QSize(16, 16) : QSize(24, 8);
    QCOMPARE(picture.size(), expected);
    // (4, 4) lies inside both possible sizes. The point (8, 8) used above would be outside the 24
    // x 8 picture, whose rows end at 7.
    QVERIFY2(near(picture.pixel(4, 4), 0xff0000ff, 4), describe(picture.pixel(4, 4)));
}

// open() would stop at the NUL and open a different file than the one asked for.
void TestPictures::embeddedNul()
{
    // The file with the shortened name really exists, so a loader that cut the name at the NUL
    // would succeed and the message would be empty.
    QVERIFY(writeFile("See_gelb.jpg", smallJpeg()));
    // QStringLiteral takes its length from the literal, so the NUL and the ".jpg" after it are
    // part of the name.
    const QString message = loadError(QStringLiteral("See_gelb.jpg\0.jpg"));
    // what() is a C string, so the message ends at the NUL.
    QCOMPARE(message, QStringLiteral("Unable to open file \"See_gelb.jpg"));
}

void TestPictures::noDescriptorLeft()
{
    const QByteArray jpeg = smallJpeg();
    QVERIFY(writeFile("gut.jpg", jpeg));
    QVERIFY(writeFile("kaputt.jpg", garbage()));
    QVERIFY(writeFile("Bild.png", jpeg));
    QVERIFY(writeFile("abgeschnitten.jpg", jpeg.left(startOfScan(jpeg))));
    QVERIFY(writeFile("riesig.jpg", withFrameSize(jpeg, 65000, 65000)));
    QVERIFY(writeFile("arithmetisch.jpg", smallJpeg({.arith = true})));
    QVERIFY(writeFile("gesperrt.jpg", jpeg));
    QVERIFY(QDir().mkdir("Ordner.jpg"));
    // Set up before the first count, as this object keeps a pipe end open in the test process. It
    // lives past the second count, so both include that descriptor.
    const LockHolder lock("gesperrt.jpg", LOCK_EX);
    QVERIFY(lock.holds());
    // Each name fails for a different reason, so the error paths are left at different stages.
    // "fehlt.jpg" is never created.
    const QStringList failing{"kaputt.jpg",   "Bild.png",         "abgeschnitten.jpg", "riesig.jpg",
                              "gesperrt.jpg", "arithmetisch.jpg", "Ordner.jpg",        "fehlt.jpg"};

    const int before = openDescriptors();
    // Two useless counts, such as 0 and 0, would pass the comparison at the end.
    QVERIFY(before > 0);
    // The eight names take turns: 100 loads are twelve full rounds and four more, so each name is
    // tried at least twelve times.
    for (int i = 0; i < 100; ++i) {
        const QString& name = failing[i % failing.size()];
        QVERIFY2(!loadError(name).isEmpty(), qPrintable(name));
    }
    for (int i = 0; i < 100; ++i)
        QCOMPARE(loadError("gut.jpg"), QString());
    // Even a single descriptor left open by any of the 200 loads makes the counts differ.
    QCOMPARE(openDescriptors(), before);
}

// QImage needs no GUI application object, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
