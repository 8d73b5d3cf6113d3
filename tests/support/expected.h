#pragma once

// What the window must show (made from tests/support/expected.json), and the few helpers
// the tests compare with it.
#include "tests/support/expected_data.h"

#include <QString>

namespace expected {

// Whether every channel of `actual` is within `tolerance` of `wanted`: a JPEG's rounding
// moves a solid colour by a few steps.
bool near(QRgb actual, QRgb wanted, int tolerance);

// "#rrggbb", for messages and for comparisons that show both colours on failure.
QString hex(QRgb colour);

// The loader's messages, as the error box shows them before its period.
QString openError(const QString& name);
QString jpegError();
QString unknownExtension();

// The error box's whole text under its first line, the message with its period.
QString errorBox(const QString& firstLine);

} // namespace expected
