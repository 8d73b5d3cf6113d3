// Hostile files under the pictures' names, met by the running program: the window, inside a
// licht::Application that has entered run(), is driven through its buttons, so a failed load
// leaves the event handler as an exception and reaches the user in the error box, which is
// answered OK. After each case the next good refresh has to bring back a consistent window.
#include "application.h"
#include "errorbox.h"
#include "picturefile.h"
#include "tflicht.h"

#include "errorboxanswerer.h"
#include "expected.h"
#include "fiforescuer.h"
#include "jpegfixture.h"
#include "picturefolder.h"
#include "surroundings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

#if defined(__SANITIZE_ADDRESS__)
#define LICHT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LICHT_TEST_ASAN 1
#endif
#endif
#ifdef LICHT_TEST_ASAN
// From the sanitizers' allocator interface; GCC installs no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_purge_allocator();
#else
#include <malloc.h>
#endif

namespace {

// ---- Pictures ------------------------------------------------------------------------------

QByteArray encodeJpeg(const QImage& picture, bool progressive = false, bool grey = false)
{
    return fixture::encodeJpeg(picture,
                               {.colours = grey ? fixture::Colours::Grey : fixture::Colours::YCbCr,
                                .progressive = progressive,
                                .quality = 95});
}

// A picture of one colour; the tests tell pictures apart by size and colour.
struct Picture
{
    QSize size;
    QRgb colour;

    QByteArray jpeg() const { return encodeJpeg(fixture::solidImage(size, colour)); }
};

const Picture yellowLake{{24, 16}, 0xffe0a020};
const Picture blueLake{{20, 12}, 0xff2040c0};
const Picture redLake{{16, 16}, 0xffc02020};
const Picture newYellowLake{{28, 20}, 0xff30c060}; // what the repaired file holds

// Whether `shown` is `wanted` as decoded: same size, its colour in the middle.
bool shows(const QImage& shown, const Picture& wanted)
{
    return !shown.isNull() && shown.size() == wanted.size &&
           expected::near(shown.pixel(shown.width() / 2, shown.height() / 2), wanted.colour, 8);
}

QString describe(const QImage& picture)
{
    if (picture.isNull())
        return QStringLiteral("no picture");
    return QStringLiteral("%1 x %2, #%3 in the middle")
        .arg(picture.width())
        .arg(picture.height())
        .arg(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xffffff, 6, 16,
             QLatin1Char('0'));
}

// A frame of 1024 x 1024 followed by `extraScans` more progressive scans, ten bytes each.
// libjpeg-turbo walks the whole frame for every scan, wherever its data ends.
QByteArray progressiveWithScans(int extraScans)
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    image.fill(0xff808080);
    QByteArray jpeg = encodeJpeg(image, true, true);
    jpeg.chop(2);                                                 // EOI
    const char scan[] = {'\xff', '\xda', 0, 8, 1, 1, 0, 0, 0, 0}; // DC scan of component 1
    for (int i = 0; i < extraScans; ++i)
        jpeg.append(scan, sizeof scan);
    return jpeg.append("\xff\xd9", 2);
}

using fixture::withFrameSize;

// ---- Files and the process -----------------------------------------------------------------

const QString yellowName = QString::fromUtf8(expected::picture::yellowLake);

QByteArray path(const QString& name)
{
    return QFile::encodeName(name);
}

using fixture::writeFile;

// Whatever is under the name goes: file, link, FIFO or folder.
bool removeEntry(const QString& name)
{
    const QByteArray p = path(name);
    struct stat status;
    if (::lstat(p.constData(), &status) != 0)
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode))
        return QDir(name).removeRecursively();
    return ::unlink(p.constData()) == 0;
}

using fixture::openDescriptors;
using fixture::statusKiB;

// Hands memory that is free again back to the system, so that the resident size shows what
// is still in use. Under ASan, freed blocks first wait in its quarantine.
void releaseFreedMemory()
{
#ifdef LICHT_TEST_ASAN
    __sanitizer_purge_allocator();
#else
    ::malloc_trim(0);
#endif
}

// Bytes the program holds on the heap right now.
std::size_t heapInUse()
{
#ifdef LICHT_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

using fixture::FifoRescuer;

// Runs licht::loadPicture in a child process whose address space may grow by at most
// `headroom` bytes, so that a load that would take all the machine's memory fails there
// instead of here. Returns how the load ended: "message: <text>" for a PictureError,
// "picture: W x H", "other exception: <what>", or how the child died, with its output.
QString loadInChild(const QString& name, qint64 headroom)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe");
    const qint64 vmSize = statusKiB("VmSize") * 1024;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        const rlimit limit{rlim_t(vmSize + headroom), rlim_t(vmSize + headroom)};
        ::setrlimit(RLIMIT_AS, &limit);
        QByteArray result;
        try {
            const QImage picture = licht::loadPicture(name);
            result = "picture: " + QByteArray::number(picture.width()) + " x " +
                     QByteArray::number(picture.height());
        } catch (const licht::PictureError& error) {
            result = QByteArray("message: ") + error.what();
        } catch (const std::exception& error) {
            result = QByteArray("other exception: ") + error.what();
        }
        const bool written =
            ::write(STDOUT_FILENO, result.constData(), std::size_t(result.size())) == result.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return QStringLiteral("no child");
    }
    QByteArray text;
    bool hung = false;
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, 120'000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            hung = true;
            ::kill(child, SIGKILL);
            break;
        }
        char chunk[4096];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (hung)
        return QStringLiteral("no answer after two minutes: ") + QString::fromUtf8(text);
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1: %2")
            .arg(WTERMSIG(status))
            .arg(QString::fromUtf8(text));
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("exit status %1: %2")
            .arg(WEXITSTATUS(status))
            .arg(QString::fromUtf8(text));
    return QString::fromUtf8(text);
}

// ---- The user at the error box -------------------------------------------------------------

// Answers every error box with OK as soon as it is up, and notes its text. It polls, because
// the box runs its own event loop inside the failed handler, where the test cannot reach.
using fixture::ErrorBoxAnswerer;

ErrorBoxAnswerer* answerer = nullptr;

QStringList boxFor(const QString& message)
{
    return message.isEmpty() ? QStringList() : QStringList{licht::errorBoxText(message)};
}

using expected::openError;
const QString jpegError = expected::jpegError();

// ---- The window's look ---------------------------------------------------------------------

// Everything a refresh sets, compared with what the bright (lamp on or day) or dark scheme
// shows, and the picture against the one expected. Returns what differs.
QString lookDiffers(bool bright, const std::optional<Picture>& picture)
{
    using namespace expected::state;
    const TFLicht* w = FLicht;
    const expected::Look& scheme = bright ? on : off;
    const expected::Look& lampState = w->ISLICHT ? on : off;
    const expected::Look& timeState = w->ISTAG ? dayOff : off;
    const QColor background(scheme.window);
    const QColor text(scheme.text);
    QStringList wrong;
    const auto expect = [&wrong](bool holds, const QString& what) {
        if (!holds)
            wrong << what;
    };
    expect(w->color() == background, "window " + w->color().name());
    for (const Panel* panel : {w->PnL, w->PnTz}) {
        expect(panel->color() == background, panel->objectName() + " " + panel->color().name());
        expect(panel->textColor() == text,
               panel->objectName() + " text " + panel->textColor().name());
    }
    for (const Label* label : {w->LbL, w->LbTz}) {
        expect(label->textColor() == text,
               label->objectName() + " text " + label->textColor().name());
    }
    expect(w->LbL->caption() == QString::fromUtf8(lampState.lampText),
           "LbL \"" + w->LbL->caption() + '"');
    expect(w->ShpL->brushColor() == QColor(lampState.lamp), "ShpL " + w->ShpL->brushColor().name());
    expect(w->LbTz->caption() == QString::fromUtf8(timeState.timeText),
           "LbTz \"" + w->LbTz->caption() + '"');
    const QImage& shown = w->Image1->picture();
    if (picture)
        expect(shows(shown, *picture), "picture " + describe(shown));
    else
        expect(shown.isNull(), "picture " + describe(shown));
    return wrong.join(QStringLiteral(", "));
}

void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

enum class Hostile {
    EmptyFile,
    Directory,
    Fifo,
    DanglingSymlink,
    SymlinkLoop,
    LockedByWriter,
    HugeHeader,
    Zeros,
    CutShort,
    ReplacedByAnother,
    Deleted,
    ManyScans,
};
enum class Writer { Append, RenameOver, RewriteInPlace };

Q_DECLARE_METATYPE(Hostile)
Q_DECLARE_METATYPE(Writer)

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostileFile_data();
    void hostileFile();
    void concurrentWriter_data();
    void concurrentWriter();
    void fileLargerThanMemory();
    void manyLoadsKeepNothing();

private:
    std::optional<fixture::PictureFolder> folder_;
};

void TestHostile::initTestCase()
{
    QVERIFY(FLicht);
    QVERIFY(QTest::qWaitForWindowExposed(FLicht));
}

// Each case starts in a fresh folder with good pictures, and the program has shown both
// schemes once, so the bright picture has been read before it turns hostile.
void TestHostile::init()
{
    folder_.emplace(fixture::lakes(yellowLake.jpeg(), blueLake.jpeg(), redLake.jpeg()));
    QVERIFY2(folder_->isValid(), qPrintable(folder_->errorString()));

    FLicht->ISLICHT = false;
    FLicht->ISTAG = false;
    answerer->take();
    click(FLicht->BtAn);
    QVERIFY2(lookDiffers(true, yellowLake).isEmpty(), qPrintable(lookDiffers(true, yellowLake)));
    click(FLicht->BtAus);
    QVERIFY2(lookDiffers(false, blueLake).isEmpty(), qPrintable(lookDiffers(false, blueLake)));
    QCOMPARE(answerer->take(), QStringList());
}

void TestHostile::cleanup()
{
    folder_.reset();
    answerer->take();
}

void TestHostile::hostileFile_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<QString>("error"); // the box's message; none for a load that works

    const QString cannotOpen = openError(yellowName);
    QTest::newRow("0-byte file") << Hostile::EmptyFile << QString();
    QTest::newRow("directory") << Hostile::Directory << cannotOpen;
    QTest::newRow("FIFO") << Hostile::Fifo << cannotOpen;
    QTest::newRow("dangling symlink") << Hostile::DanglingSymlink << cannotOpen;
    QTest::newRow("symlink to itself") << Hostile::SymlinkLoop << cannotOpen;
    QTest::newRow("held by a writer's lock") << Hostile::LockedByWriter << cannotOpen;
    QTest::newRow("header claims 65000 x 65000") << Hostile::HugeHeader << jpegError;
    QTest::newRow("384 MiB of zeros") << Hostile::Zeros << jpegError;
    QTest::newRow("cut short, then grows to the whole picture") << Hostile::CutShort << jpegError;
    QTest::newRow("replaced by another picture") << Hostile::ReplacedByAnother << QString();
    QTest::newRow("deleted since the last refresh") << Hostile::Deleted << cannotOpen;
    QTest::newRow("progressive with 10000 extra scans") << Hostile::ManyScans << jpegError;
}

// The lamp is switched on while the bright picture is hostile, then the file is put right
// and the lamp switched on again.
void TestHostile::hostileFile()
{
    QFETCH(Hostile, hostile);
    QFETCH(QString, error);

    const QByteArray name = path(yellowName);
    const QByteArray good = newYellowLake.jpeg();
    const qsizetype cut = 30; // inside the quantisation table, well before any frame header
    std::optional<FifoRescuer> rescuer;
    int lock = -1;

    QVERIFY(removeEntry(yellowName));
    switch (hostile) {
    case Hostile::EmptyFile:
        QVERIFY(writeFile(yellowName, {}));
        break;
    case Hostile::Directory:
        QVERIFY(QDir().mkdir(yellowName));
        break;
    case Hostile::Fifo:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        rescuer.emplace(yellowName);
        break;
    case Hostile::DanglingSymlink:
        QCOMPARE(::symlink("weg.jpg", name.constData()), 0);
        break;
    case Hostile::SymlinkLoop:
        QCOMPARE(::symlink("See_gelb.jpg", name.constData()), 0);
        break;
    case Hostile::LockedByWriter:
        // flock locks belong to open files, so one held here blocks the program's own.
        QVERIFY(writeFile(yellowName, good));
        lock = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        break;
    case Hostile::HugeHeader:
        QVERIFY(writeFile(yellowName, withFrameSize(yellowLake.jpeg(), 65000, 65000)));
        break;
    case Hostile::Zeros: {
        // Sparse: the file costs no disk, but reading it yields every byte.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const bool sized = ::ftruncate(fd, off_t(384) << 20) == 0;
        ::close(fd);
        QVERIFY(sized);
        break;
    }
    case Hostile::CutShort:
        QVERIFY(writeFile(yellowName, good.left(cut)));
        break;
    case Hostile::ReplacedByAnother:
        QVERIFY(writeFile(QStringLiteral("Bilder/neu.jpg"), good));
        QCOMPARE(::rename("Bilder/neu.jpg", name.constData()), 0);
        break;
    case Hostile::Deleted:
        break; // removed above
    case Hostile::ManyScans:
        QVERIFY(writeFile(yellowName, progressiveWithScans(10000)));
        break;
    }

    releaseFreedMemory();
    const qint64 residentBefore = statusKiB("VmRSS");
    click(FLicht->BtAn);
    if (rescuer)
        QVERIFY2(!rescuer->stop(), "the program blocked on the FIFO");
    if (lock >= 0)
        ::close(lock);

    QCOMPARE(answerer->take(), boxFor(error));
    QVERIFY(FLicht->isVisible());
    QVERIFY(FLicht->ISLICHT);
    if (error.isEmpty()) {
        const std::optional<Picture> expected =
            hostile == Hostile::EmptyFile ? std::nullopt : std::optional(newYellowLake);
        QVERIFY2(lookDiffers(true, expected).isEmpty(), qPrintable(lookDiffers(true, expected)));
    } else {
        // The refresh ended at the load: the window has its new colour, everything after
        // the picture is as it was, and the picture is the one shown before.
        QCOMPARE(FLicht->color(), QColor(expected::colour::yellow));
        QVERIFY2(shows(FLicht->Image1->picture(), blueLake),
                 qPrintable(describe(FLicht->Image1->picture())));
        QCOMPARE(FLicht->LbL->caption(), QString::fromUtf8(expected::text::lightOff));
    }
    if (hostile == Hostile::Zeros) {
        // The whole file was read into memory for the decoder; none of it may stay.
        releaseFreedMemory();
        const qint64 residentAfter = statusKiB("VmRSS");
        QVERIFY2(residentAfter < residentBefore + 64 * 1024,
                 qPrintable(QStringLiteral("resident %1 MiB before, %2 MiB after")
                                .arg(residentBefore / 1024)
                                .arg(residentAfter / 1024)));
    }

    // Put right: a file that grew keeps growing to the whole picture, anything else makes
    // way for a good file.
    if (hostile == Hostile::CutShort) {
        QVERIFY(writeFile(yellowName, good.mid(cut), true));
    } else {
        QVERIFY(removeEntry(yellowName));
        QVERIFY(writeFile(yellowName, good));
    }
    click(FLicht->BtAn);
    QCOMPARE(answerer->take(), QStringList());
    QVERIFY2(lookDiffers(true, newYellowLake).isEmpty(),
             qPrintable(lookDiffers(true, newYellowLake)));
    click(FLicht->BtAus);
    QCOMPARE(answerer->take(), QStringList());
    QVERIFY2(lookDiffers(false, blueLake).isEmpty(), qPrintable(lookDiffers(false, blueLake)));
}

void TestHostile::concurrentWriter_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("appends in small pieces") << Writer::Append;
    QTest::newRow("renames other pictures over it") << Writer::RenameOver;
    QTest::newRow("rewrites it in place") << Writer::RewriteInPlace;
}

// Another process keeps changing the bright picture while the user keeps switching the lamp.
// Every refresh must end in a whole picture of the right size, the null picture of an empty
// file or a JPEG error; once the writer is done, the next refresh shows its last picture.
void TestHostile::concurrentWriter()
{
    QFETCH(Writer, writer);

    // Larger pictures with detail, so a read can meet the file half written.
    const auto noisy = [](QSize size, QRgb base) {
        QImage image(size, QImage::Format_RGB32);
        quint32 state = base;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, (base & 0xf0f0f0) | ((state >> 24) & 0x0f0f0f) | 0xff000000);
            }
        }
        return encodeJpeg(image);
    };
    const QSize firstSize(160, 120), secondSize(120, 160);
    const QByteArray first = noisy(firstSize, 0xffe0a020);
    const QByteArray second = noisy(secondSize, 0xff30c060);
    const QByteArray name = path(yellowName);

    // The writer goes on until the user has switched the lamp on often enough; it ends with
    // the second picture whole in place.
    std::atomic<bool> stop = false;
    std::atomic<bool> started = false;
    std::thread thread([&] {
        const auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
        for (int i = 0; !stop; ++i) {
            const QByteArray& content = i % 2 ? second : first;
            switch (writer) {
            case Writer::Append: {
                QFile file(yellowName);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return;
                for (qsizetype at = 0; at < content.size() && !stop; at += 397) {
                    file.write(content.mid(at, 397));
                    file.flush();
                    pause();
                }
                break;
            }
            case Writer::RenameOver:
                writeFile(QStringLiteral("Bilder/neu.jpg"), content);
                ::rename("Bilder/neu.jpg", name.constData());
                break;
            case Writer::RewriteInPlace:
                writeFile(yellowName, content);
                break;
            }
            started = true;
            pause();
        }
        writeFile(QStringLiteral("Bilder/neu.jpg"), second);
        ::rename("Bilder/neu.jpg", name.constData());
    });

    const auto finishWriter = [&] {
        stop = true;
        if (thread.joinable())
            thread.join();
    };
    const auto finishOnFailure = qScopeGuard(finishWriter);
    // From here on the file the program read before is gone.
    QTRY_VERIFY_WITH_TIMEOUT(started, 30000);
    int failures = 0;
    QStringList unexpected;
    const int refreshes = 200;
    for (int i = 0; i < refreshes; ++i) {
        click(FLicht->BtAn);
        const QStringList boxes = answerer->take();
        const QImage& shown = FLicht->Image1->picture();
        if (!boxes.isEmpty()) {
            ++failures;
            if (boxes != boxFor(jpegError))
                unexpected << boxes;
            // Only a file written in place is ever seen half done.
            if (writer == Writer::RenameOver)
                unexpected << QStringLiteral("a box although every rename is whole");
        } else if (!shown.isNull() && shown.size() != firstSize && shown.size() != secondSize) {
            unexpected << "picture " + describe(shown);
        } else if (shown.isNull() && writer == Writer::RenameOver) {
            unexpected << QStringLiteral("no picture although every rename is whole");
        }
        click(FLicht->BtAus);
        answerer->take();
    }
    finishWriter();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral("; "))));
    qInfo("%d refreshes while the file changed, %d of them failed", refreshes, failures);

    click(FLicht->BtAn);
    QCOMPARE(answerer->take(), QStringList());
    const QImage& shown = FLicht->Image1->picture();
    QCOMPARE(shown.size(), secondSize);
    QCOMPARE(shown, licht::loadPicture(yellowName)); // the whole picture, not a partial read
}

// A sparse .jpg far larger than memory. The load runs in a child process whose address
// space is capped, so that neither a machine that overcommits nor ASan's allocator, which
// reserves without committing, lets it eat this machine's memory.
void TestHostile::fileLargerThanMemory()
{
    const QByteArray name = path(yellowName);
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const bool sized = ::ftruncate(fd, off_t(64) << 30) == 0;
    ::close(fd);
    if (!sized)
        QSKIP("this file system refuses a 64 GiB sparse file");

    const QString outcome = loadInChild(yellowName, qint64(1) << 30);
    qInfo("%s", qPrintable(outcome.left(300)));
    QVERIFY2(outcome == "message: " + jpegError || outcome == "message: " + openError(yellowName),
             qPrintable(outcome));
}

// A thousand failed and a thousand good loads through the picture box: no descriptor stays
// open and the heap is where it was. (Under the asan preset the leak checker looks closer.)
void TestHostile::manyLoadsKeepNothing()
{
    QVERIFY(QDir().mkdir(QStringLiteral("Bilder/Ordner.jpg")));
    QCOMPARE(::mkfifo("Bilder/Rohr.jpg", 0600), 0);
    QCOMPARE(::symlink("weg.jpg", "Bilder/Verweis.jpg"), 0);
    QVERIFY(writeFile(QStringLiteral("Bilder/Unsinn.jpg"), QByteArray(3000, 'x')));
    QVERIFY(writeFile(QStringLiteral("Bilder/Riese.jpg"),
                      withFrameSize(yellowLake.jpeg(), 65000, 65000)));
    QVERIFY(writeFile(QStringLiteral("Bilder/Bild.png"), yellowLake.jpeg()));
    QVERIFY(writeFile(QStringLiteral("Bilder/Gesperrt.jpg"), yellowLake.jpeg()));
    QVERIFY(writeFile(QStringLiteral("Bilder/Stufen.jpg"),
                      encodeJpeg(QImage(40, 30, QImage::Format_RGB32), true)));
    const int lock = ::open("Bilder/Gesperrt.jpg", O_RDONLY | O_CLOEXEC);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX), 0);

    const QStringList failing{
        "Bilder/fehlt.jpg",  "Bilder/Ordner.jpg", "Bilder/Rohr.jpg", "Bilder/Verweis.jpg",
        "Bilder/Unsinn.jpg", "Bilder/Riese.jpg",  "Bilder/Bild.png", "Bilder/Gesperrt.jpg",
    };
    const QStringList loading{yellowName, "Bilder/See_blau.jpg", "Bilder/Stufen.jpg"};
    PictureBox* box = FLicht->Image1;
    const auto round = [&](int loads) {
        QStringList wrong;
        for (int i = 0; i < loads; ++i) {
            const QString& name = failing[i % failing.size()];
            try {
                box->LoadFromFile(name);
                wrong << name + " loaded";
            } catch (const licht::PictureError& error) {
                const QString message = QString::fromUtf8(error.what());
                if (message != openError(name) && message != jpegError &&
                    message != expected::unknownExtension())
                    wrong << name + ": " + message;
            }
        }
        for (int i = 0; i < loads; ++i) {
            const QString& name = loading[i % loading.size()];
            box->LoadFromFile(name);
            if (box->picture().isNull())
                wrong << name + " gave no picture";
        }
        return wrong.join(QStringLiteral("; "));
    };

    // The first loads may set up what stays for good (codecs, caches); they are not counted.
    QString wrong = round(int(failing.size() + loading.size()));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    box->setPicture({});
    releaseFreedMemory();
    const int descriptors = openDescriptors();
    const std::size_t heap = heapInUse();

    wrong = round(1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    box->setPicture({});
    releaseFreedMemory();
    QCOMPARE(openDescriptors(), descriptors);
    const std::size_t heapAfter = heapInUse();
    // Room for a few allocations of whatever kept running meanwhile, but not for one lost
    // block per load.
    QVERIFY2(heapAfter < heap + 16 * 1024,
             qPrintable(QStringLiteral("heap %1 bytes before, %2 after").arg(heap).arg(heapAfter)));
    ::close(lock);
}

int main(int argc, char** argv)
{
    licht::Application app(argc, argv);
    ErrorBoxAnswerer boxes;
    answerer = &boxes;
    int status = 1;
    // The error box only appears once run() has been entered, so the tests run inside it,
    // with the window created and shown the way the program does it.
    app.run([&]() -> QWidget* {
        TFLicht* window = createFLicht();
        QObject::connect(window, &TFLicht::handlerFailed, &app, &licht::Application::reportError,
                         Qt::DirectConnection);
        QTimer::singleShot(0, &app, [&] {
            TestHostile test;
            status = QTest::qExec(&test, argc, argv);
            app.terminate();
        });
        return window;
    });
    answerer = nullptr;
    return status;
}

#include "tst_hostile.moc"
