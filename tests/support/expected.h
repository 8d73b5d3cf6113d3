#pragma once

// What the window must show, read from tests/support/expected.json (built into the test kit
// as a resource), the very file the Python tests read (tests/support/expected.py), and the few
// helpers the tests compare with it. A name below that the file lacks, or holds as another
// kind, ends the test program at once with a message that names its key.
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>

namespace expected {

// An entry of the file by its keys, as in "texts/lightOn".
QRgb colourAt(const char* name); // "colours/<name>", written #RRGGBB
const char* textAt(const char* path);
QRect rectAt(const char* path);
QPoint pointAt(const char* path);

// How the window looks in one state.
struct Look
{
    QRgb window;
    QRgb panels;
    QRgb text; // of both panels' captions and both labels
    QRgb lamp;
    const char* lampText; // LbL
    const char* timeText; // LbTz
    const char* picture;  // the file Image1 shows
};

Look lookAt(const char* state); // "states/<state>"

inline const char* const title = textAt("title");
inline const QRect client = rectAt("client");

namespace colour {
inline const QRgb yellow = colourAt("yellow");
inline const QRgb navy = colourAt("navy");
inline const QRgb black = colourAt("black");
inline const QRgb cream = colourAt("cream");
inline const QRgb gray = colourAt("gray");
inline const QRgb red = colourAt("red");
inline const QRgb white = colourAt("white");
} // namespace colour

namespace text {
inline const char* const lightOn = textAt("texts/lightOn");
inline const char* const lightOff = textAt("texts/lightOff");
inline const char* const day = textAt("texts/day");
inline const char* const night = textAt("texts/night");
inline const char* const alarm = textAt("texts/alarm");
inline const char* const openError = textAt("texts/openError");
inline const char* const jpegError = textAt("texts/jpegError");
inline const char* const unknownExtension = textAt("texts/unknownExtension");
inline const char* const errorBox = textAt("texts/errorBox");
} // namespace text

namespace caption {
inline const char* const BtAn = textAt("captions/BtAn");
inline const char* const BtAus = textAt("captions/BtAus");
inline const char* const BtEnde = textAt("captions/BtEnde");
inline const char* const PnL = textAt("captions/PnL");
inline const char* const PnTz = textAt("captions/PnTz");
} // namespace caption

namespace picture {
inline const char* const yellowLake = textAt("pictures/yellowLake");
inline const char* const blueLake = textAt("pictures/blueLake");
inline const char* const redLake = textAt("pictures/redLake");
} // namespace picture

namespace control {
inline const QRect Image1 = rectAt("controls/Image1");
inline const QRect ShpL = rectAt("controls/ShpL");
inline const QRect BtAn = rectAt("controls/BtAn");
inline const QRect BtAus = rectAt("controls/BtAus");
inline const QRect BtEnde = rectAt("controls/BtEnde");
inline const QRect PnL = rectAt("controls/PnL");
inline const QRect PnTz = rectAt("controls/PnTz");
inline const QPoint LbL = pointAt("controls/LbL");
inline const QPoint LbTz = pointAt("controls/LbTz");
} // namespace control

namespace state {
inline const Look on = lookAt("on");
inline const Look off = lookAt("off");
inline const Look dayOff = lookAt("dayOff");
inline const Look dayOn = lookAt("dayOn");
inline const Look alarm = lookAt("alarm");
} // namespace state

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
