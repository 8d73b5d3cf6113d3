#pragma once

// The widget tests run in surroundings of their own, not in whatever desktop the shell that
// started them belongs to: a test program that holds one of these at namespace scope drops,
// before the application object exists, the desktop's theme, style, scale, font settings,
// session and language that the environment may carry (QT_*, GDK_*, GTK_*, XDG_CURRENT_DESKTOP,
// a German LANG), so that the toolkit's own defaults on the platform ctest gives (offscreen)
// are what the tests see. The machine's fonts and a font configuration of the user's own stay:
// a test that needs a family names it, and the others read what they get.
namespace fixture {

struct PlainSurroundings
{
    PlainSurroundings();
};

} // namespace fixture
