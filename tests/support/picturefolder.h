#pragma once

// The program reads its pictures from Bilder/ below the working directory, so a test that
// runs the window or the loader works in a folder of its own: made with the files its rows
// ask for and made the working directory, and when the fixture ends the previous working
// directory is back and the folder is gone with whatever the test left in it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace fixture {

class PictureFolder
{
public:
    // A file to make: its name relative to the folder (the folders on the way are made) and
    // its bytes.
    using Files = QList<std::pair<QString, QByteArray>>;

    explicit PictureFolder(const Files& files = {});
    ~PictureFolder();
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // A fixture that could not be made says why; the test checks it before anything else
    // (QVERIFY2(folder.isValid(), qPrintable(folder.errorString()))).
    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
    QString error_;
};

// The program's three pictures in Bilder/ under their own names, holding these bytes; a
// picture given as std::nullopt is left out, for a row that asks for it missing.
PictureFolder::Files lakes(const std::optional<QByteArray>& yellow,
                           const std::optional<QByteArray>& blue,
                           const std::optional<QByteArray>& red);

} // namespace fixture
