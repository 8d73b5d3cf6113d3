#pragma once

#include <QString>
#include <QStringList>

class TFLicht;

namespace licht {

// Shows the window to a screen reader as the program's frame, named by its title.
void installAccessibleWindow();

// The status texts as a handler found them. A screen reader speaks a change of a text only
// where the focus is, and the status texts never have the focus; so what a handler changed
// is announced when it is done, as a notification of the window, which a screen reader
// speaks wherever the focus is. The window looks the same throughout.
class StatusChanges
{
public:
    explicit StatusChanges(const TFLicht* window);

    // Announces the status texts that differ from what they were; nothing if none does.
    void announce() const;

private:
    const TFLicht* window_;
    QStringList before_;
};

} // namespace licht
