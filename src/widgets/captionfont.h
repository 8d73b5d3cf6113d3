#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class QPaintDevice;

namespace licht {

// The font in which a one-line caption, drawn with the text flags `flags` into `place`, shows
// all its ink inside `room`: the control's own font where it does, otherwise the largest
// pixel size of the same family at which it does. The ink is what the caption really paints,
// bearings and descenders included, so a caption keeps its font wherever it shows whole, even
// where its line box (ascent and descent) is taller than the room. `device` is the control
// the caption is drawn on, whose resolution and scale the drawing takes.
QFont captionFont(const QFont& font, const QString& caption, int flags, const QRect& place,
                  const QRect& room, const QPaintDevice* device);

// One caption of several that are drawn in one size, as captionFont() takes it.
struct CaptionSpace
{
    QString caption;
    int flags = 0;
    QRect place;
    QRect room;
    const QPaintDevice* device = nullptr;
};

// The font in which every caption of `spaces` shows all its ink inside its room: `font` where
// all do, otherwise the largest pixel size of its family at which all do.
QFont commonCaptionFont(const QFont& font, const std::vector<CaptionSpace>& spaces);

} // namespace licht
