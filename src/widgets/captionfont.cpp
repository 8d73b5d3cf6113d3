#include "captionfont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace licht {

namespace {

// Where the caption paints, in the coordinates of `place`: it is drawn unclipped onto a canvas
// with room all around, at the device's resolution and scale, and every pixel it touches at
// all counts, the faint edges of smoothed glyphs too. Empty where it paints nothing.
QRect inkOf(const QFont& font, const QString& caption, int flags, const QRect& place,
            const QPaintDevice* device)
{
    const int pixels = std::max(QFontInfo(font).pixelSize(), 1);
    const int margin = 2 * pixels + 4;
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const QSize logical = place.size() + QSize(2 * margin, 2 * margin);
    QImage canvas(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    if (device) {
        // The font's points become the same pixels as on the control.
        canvas.setDotsPerMeterX(int(std::lround(device->logicalDpiX() / 0.0254)));
        canvas.setDotsPerMeterY(int(std::lround(device->logicalDpiY() / 0.0254)));
    }
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Unclipped: the toolkit cuts a line larger than its rectangle off at the edges,
        // which would hide the very ink that does not fit.
        painter.drawText(QRect(QPoint(margin, margin), place.size()), flags | Qt::TextDontClip,
                         caption);
    }
    // Most rows are blank: each is first compared whole with a blank one, and only a row
    // with ink is searched, from both ends, for its first and last inked pixel. This runs
    // for every caption before the window first shows.
    const int width = canvas.width();
    const int height = canvas.height();
    const std::vector<QRgb> blank(std::size_t(width), 0xffffffffu);
    const std::size_t rowBytes = std::size_t(width) * sizeof(QRgb);
    const auto isInk = [](QRgb pixel) { return pixel != 0xffffffffu; };
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        if (std::memcmp(row, blank.data(), rowBytes) == 0)
            continue;
        const int first = int(std::find_if(row, row + width, isInk) - row);
        int last = width - 1;
        while (!isInk(row[last]))
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return {};
    // Device pixels back to the control's pixels, each partly covered one counted whole.
    const QRect ink(
        QPoint(int(std::floor(left / ratio)), int(std::floor(top / ratio))),
        QPoint(int(std::ceil((right + 1) / ratio)) - 1, int(std::ceil((bottom + 1) / ratio)) - 1));
    return ink.translated(place.topLeft() - QPoint(margin, margin));
}

bool fits(const QFont& font, const CaptionSpace& space)
{
    const QRect ink = inkOf(font, space.caption, space.flags, space.place, space.device);
    return ink.isEmpty() || space.room.contains(ink);
}

// Whether every caption of `spaces` fits at `font`. The captions are measured in turn until
// one does not fit, and that one is moved to the front: the caption that did not fit at one
// size is the likeliest not to fit at the next, so that on the way down mostly it alone is
// measured, and the others only where it fits.
bool allFit(const QFont& font, std::vector<CaptionSpace>& spaces)
{
    const auto misfit =
        std::find_if(spaces.begin(), spaces.end(),
                     [&font](const CaptionSpace& space) { return !fits(font, space); });
    if (misfit == spaces.end())
        return true;
    std::rotate(spaces.begin(), misfit, misfit + 1);
    return false;
}

} // namespace

QFont captionFont(const QFont& font, const QString& caption, int flags, const QRect& place,
                  const QRect& room, const QPaintDevice* device)
{
    return commonCaptionFont(font, {CaptionSpace{caption, flags, place, room, device}});
}

QFont commonCaptionFont(const QFont& font, const std::vector<CaptionSpace>& spaces)
{
    std::vector<CaptionSpace> shown;
    std::copy_if(spaces.begin(), spaces.end(), std::back_inserter(shown),
                 [](const CaptionSpace& space) { return !space.caption.isEmpty(); });
    if (shown.empty())
        return font;
    // The widest caption for its room first: where one does not fit, it is the likeliest.
    if (shown.size() > 1) {
        const QFontMetricsF metrics(font, shown.front().device);
        std::vector<std::pair<qreal, CaptionSpace>> byShare;
        for (CaptionSpace& space : shown)
            byShare.emplace_back(metrics.horizontalAdvance(space.caption) /
                                     std::max(space.room.width(), 1),
                                 std::move(space));
        std::stable_sort(byShare.begin(), byShare.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        shown.clear();
        for (auto& [share, space] : byShare)
            shown.push_back(std::move(space));
    }
    if (allFit(font, shown))
        return font;
    // Widths do not grow strictly with the size (hinting rounds each size on its own), so
    // the sizes are tried from the largest down rather than by halving.
    const QPaintDevice* device = shown.front().device;
    const double dpi = device ? device->logicalDpiY() : 96.0;
    const int pixels =
        font.pixelSize() > 0 ? font.pixelSize() : int(std::ceil(font.pointSizeF() * dpi / 72.0));
    QFont smaller = font;
    for (int size = pixels - 1; size > 1; --size) {
        smaller.setPixelSize(size);
        if (allFit(smaller, shown))
            return smaller;
    }
    smaller.setPixelSize(1);
    return smaller;
}

} // namespace licht
