#pragma once

#include <QImage>

namespace assets {

// The application icon: a glowing round lamp with a dark ring, like the lamp in the
// program's window. Each size is painted on its own, with fewer details the smaller it is,
// so that the small icons stay sharp instead of being blurred copies of the large one.
QImage paintLampIcon(int size);

} // namespace assets
