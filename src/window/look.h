#pragma once

#include <QColor>

// Every colour, text and picture that the window shows, in the window's own words.
namespace look {

inline constexpr QRgb yellow = qRgb(0xFF, 0xFF, 0x00);
inline constexpr QRgb navy = qRgb(0x00, 0x00, 0x80);
inline constexpr QRgb black = qRgb(0x00, 0x00, 0x00);
inline constexpr QRgb cream = qRgb(0xFF, 0xFB, 0xF0);
inline constexpr QRgb gray = qRgb(0x80, 0x80, 0x80);
inline constexpr QRgb red = qRgb(0xFF, 0x00, 0x00);

inline constexpr const char* lightOn = "Licht ist an.";
inline constexpr const char* lightOff = "Licht ist aus.";
inline constexpr const char* day = "Tag.";
inline constexpr const char* night = "Nacht.";
inline constexpr const char* alarm = "ALARM !_!";

// What the lamp and its states are called where a screen reader tells them, since its
// colour cannot.
inline constexpr const char* lamp = "Lampe";
inline constexpr const char* lampOn = "an";
inline constexpr const char* lampOff = "aus";
inline constexpr const char* lampAlarm = "Alarm";

inline constexpr const char* yellowLake = "Bilder/See_gelb.jpg";
inline constexpr const char* blueLake = "Bilder/See_blau.jpg";
inline constexpr const char* redLake = "Bilder/See_rot.jpg";

// The window is bright while the lamp is on or it is day, dark otherwise.
struct Scheme
{
    QRgb background;
    const char* picture;
    QRgb text;
};
inline constexpr Scheme bright{yellow, yellowLake, black};
inline constexpr Scheme dark{navy, blueLake, cream};

} // namespace look
