#include "window/widgets/captionfont.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace licht {

namespace {

// The text as it shows: with Qt::TextShowMnemonic an "&" marks the next letter and "&&"
// shows one "&".
QString shownText(const QString& caption, int flags)
{
    if (!(flags & Qt::TextShowMnemonic) || !caption.contains(QLatin1Char('&')))
        return caption;
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

bool fits(const QFont& font, const QString& shown, QSize box, const QPaintDevice* device)
{
    const QFontMetrics metrics(font, device);
    if (metrics.height() > box.height())
        return false;
    // The line's advance, widened where a glyph's ink reaches beyond it (a negative left
    // bearing, a slanted last letter).
    const QRect ink = metrics.boundingRect(shown);
    const int left = std::min(0, ink.left());
    const int right = std::max(metrics.horizontalAdvance(shown), ink.right() + 1);
    return right - left <= box.width();
}

} // namespace

QFont captionFont(const QFont& font, const QString& caption, int flags, QSize box,
                  const QPaintDevice* device)
{
    const QString shown = shownText(caption, flags);
    if (shown.isEmpty() || fits(font, shown, box, device))
        return font;
    // Widths do not grow strictly with the size (hinting rounds each size on its own), so
    // the sizes are tried from the largest down rather than by halving.
    const double dpi = device ? device->logicalDpiY() : 96.0;
    const int pixels =
        font.pixelSize() > 0 ? font.pixelSize() : int(std::ceil(font.pointSizeF() * dpi / 72.0));
    QFont smaller = font;
    for (int size = pixels - 1; size > 1; --size) {
        smaller.setPixelSize(size);
        if (fits(smaller, shown, box, device))
            return smaller;
    }
    smaller.setPixelSize(1);
    return smaller;
}

} // namespace licht
