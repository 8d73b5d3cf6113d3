#include "tests/support/expected.h"

#include <QColor>

#include <cstdlib>

namespace expected {

bool near(QRgb actual, QRgb wanted, int tolerance)
{
    return std::abs(qRed(actual) - qRed(wanted)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(wanted)) <= tolerance;
}

QString hex(QRgb colour)
{
    return QColor(colour).name();
}

QString openError(const QString& name)
{
    return QString::fromUtf8(text::openError).arg(name);
}

QString jpegError()
{
    return QString::fromUtf8(text::jpegError);
}

QString unknownExtension()
{
    return QString::fromUtf8(text::unknownExtension);
}

QString errorBox(const QString& firstLine)
{
    return QString::fromUtf8(text::errorBox).arg(firstLine);
}

} // namespace expected
