#pragma once

#include <QFont>
#include <QSize>
#include <QString>

class QPaintDevice;

namespace licht {

// The font in which a one-line caption is drawn into a box of the given size: the control's
// own font where the caption fits the box, otherwise the largest pixel size of the same
// family at which it does. A caption fits when its line (ascent and descent, so that
// descenders stay whole) and its ink, bearings included, lie within the box. flags are the
// text flags the caption is drawn with (a mnemonic's "&" takes no room).
QFont captionFont(const QFont& font, const QString& caption, int flags, QSize box,
                  const QPaintDevice* device);

} // namespace licht
