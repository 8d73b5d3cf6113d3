#include "picturefile.h"

#include "jpegdecoder.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace licht {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// The user learns which file could not be opened, not why: the name as the program asked
// for it, with nothing resolved or normalised.
[[noreturn]] void failOpen(const QString& fileName)
{
    throw PictureError(QString::fromLatin1(openFailedMessage).arg(fileName).toStdString());
}

bool isJpegExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    for (const char* known : {"jpg", "jpeg", "jpe", "jfif"}) {
        if (extension.compare(QLatin1StringView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QImage loadPicture(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // open() would stop at an embedded NUL and open some other file.
    if (path.contains('\0'))
        failOpen(fileName);

    // O_NONBLOCK: a FIFO (or a device) under a picture's name must not hang the program in
    // open(); such files are turned away right after by the regular-file check.
    const FileDescriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        failOpen(fileName);
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        failOpen(fileName);
    // Whoever rewrites a picture may hold an exclusive lock meanwhile; a half-written file
    // is not worth showing, and waiting for the writer would freeze the window.
    int locked;
    do {
        locked = ::flock(file.get(), LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
        failOpen(fileName);

    // The name alone picks the decoder; the content is never sniffed.
    if (!isJpegExtension(fileName))
        throw PictureError(unknownExtensionMessage);

    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0)
        return QImage();
    // No picture the decoder would accept comes near this size: a larger file, or one whose
    // memory cannot be had, is refused unread.
    if (size > maxFileBytes)
        throw PictureError(jpegErrorMessage);
    // Not value-initialised: every byte used is overwritten by read().
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
    if (!data)
        throw PictureError(jpegErrorMessage);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.get(), data.get() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failOpen(fileName);
        }
        if (n == 0)
            break; // the file shrank since fstat; decode what there is
        got += static_cast<std::size_t>(n);
    }
    if (got == 0)
        return QImage();
    return decodeJpeg(data.get(), got);
}

} // namespace licht
