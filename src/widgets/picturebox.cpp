/*
 * Shows an image set directly, read from a file or decoded from a JPEG resource, and counts left
 * presses itself to decide what is a double-click.
 */
#include "picturebox.h"

#include "jpegdecoder.h"
#include "picturefile.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QResource>
#include <QStyleHints>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QImage& picture)
{
    // A null image empties the box, as paintEvent() then draws nothing.
    picture_ = picture;
    update();
}

void PictureBox::LoadFromFile(const QString& fileName)
{
    setPicture(licht::loadPicture(fileName));
}

void PictureBox::setBuiltInPicture(const QString& resourcePath)
{
    builtInPicture_ = resourcePath;
    const QResource resource(resourcePath);
    // A resource may be stored compressed, and the decoder needs the plain bytes.
    const QByteArray data = resource.uncompressedData();
    setPicture(licht::decodeJpeg(reinterpret_cast<const unsigned char*>(data.constData()),
                                 std::size_t(data.size())));
}

bool PictureBox::reportsDoubleClicks() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&PictureBox::doubleClicked));
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    // Another button ends the run: left, right, left is no double-click.
    if (event->button() != Qt::LeftButton) {
        clicks_ = 0;
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QPoint moved = pos - lastPressPos_;
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Measured from the previous press, not the run's first; one exactly at the interval starts a
    // new run.
    const bool continuesRun = clicks_ > 0 && event->timestamp() - lastPressTime_ < interval &&
                              qAbs(moved.x()) <= doubleClickDistance &&
                              qAbs(moved.y()) <= doubleClickDistance;
    clicks_ = continuesRun ? clicks_ + 1 : 1;
    lastPressTime_ = event->timestamp();
    lastPressPos_ = pos;
    // Only the second press reports: at an interval of 400 ms, presses in place at 0, 300 and 600
    // ms count 1, 2, 3 and emit once.
    if (clicks_ == 2)
        emit doubleClicked();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The toolkit hands over the second press of a double-click only in this form; it is
    // counted like any press, so the rules above decide.
    mousePressEvent(event);
}
