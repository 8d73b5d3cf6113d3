/*
 * Fills a temporary folder with the given files and makes it the working directory for the
 * object's lifetime. That directory belongs to the whole process, so nested folders must end in
 * reverse order. The first step that fails leaves its reason in error_.
 */
#include "picturefolder.h"

#include "expected.h"
#include "jpegfixture.h"

#include <QDir>
#include <QFileInfo>

namespace fixture {

PictureFolder::PictureFolder(const Files& files)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return;
    }
    const QDir folder(dir_.path());
    for (const auto& [name, bytes] : files) {
        const QString path = folder.filePath(name);
        // mkpath also succeeds on an existing folder, so several files may share one.
        if (!folder.mkpath(QFileInfo(path).path()) || !writeFile(path, bytes)) {
            error_ = QStringLiteral("cannot write the test's picture ") + path;
            return;
        }
    }
    // Set only after every file is written: after an earlier failure it stays empty and the
    // destructor changes no directory.
    previous_ = QDir::currentPath();
    if (!QDir::setCurrent(dir_.path()))
        error_ = QStringLiteral("cannot change into ") + dir_.path();
}

PictureFolder::~PictureFolder()
{
    // Back out before the folder is removed, so no test is left in a folder that is gone.
    if (!previous_.isEmpty())
        QDir::setCurrent(previous_);
}

PictureFolder::Files lakes(const std::optional<QByteArray>& yellow,
                           const std::optional<QByteArray>& blue,
                           const std::optional<QByteArray>& red)
{
    using namespace expected::picture;
    PictureFolder::Files files;
    for (const auto& [name, bytes] :
         {std::pair{yellowLake, yellow}, std::pair{blueLake, blue}, std::pair{redLake, red}}) {
        // An empty array is still listed; only nullopt leaves the picture out.
        if (bytes)
            files.append({QString::fromUtf8(name), *bytes});
    }
    return files;
}

} // namespace fixture
