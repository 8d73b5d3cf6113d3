/*
 * Removes desktop and locale variables from the process environment, then sets one fixed locale,
 * which child processes started later inherit as well.
 */
#include "surroundings.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace fixture {

namespace {

bool isTheDesktops(const char* name)
{
    // Which platform the tests draw on is theirs to say (ctest gives offscreen).
    if (std::strcmp(name, "QT_QPA_PLATFORM") == 0)
        return false;
    // QT_QPA_PLATFORM would match QT_ here, which is why it is let through above.
    for (const char* prefix : {"QT_", "GDK_", "GTK_", "LC_"}) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    for (const char* exact : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                              "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "LANG", "LANGUAGE"}) {
        if (std::strcmp(name, exact) == 0)
            return true;
    }
    return false;
}

} // namespace

PlainSurroundings::PlainSurroundings()
{
    // The names are copied first, because unsetenv changes the array that environ points to and a
    // walk over it could skip entries.
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            names.emplace_back(*entry, std::size_t(equals - *entry));
    }
    for (const std::string& name : names) {
        if (isTheDesktops(name.c_str()))
            unsetenv(name.c_str());
    }
    // Must follow the loop, which would drop it as an LC_ name.
    setenv("LC_ALL", "C.UTF-8", 1);
}

} // namespace fixture
