#pragma once

#include <QFont>
#include <QRect>
#include <QString>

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

} // namespace licht
