#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class Label;
class QWidget;

namespace licht {

// A window as a screen reader meets it: a frame named by its title, where Qt would show a
// window made from a plain widget as a mere client area (installAccessibleInterfaces()).
QAccessibleInterface* createAccessibleWindow(QWidget* window);

// `status` comes last among the children of `window`, where a screen reader's command that
// reads the status bar looks.
void setLeadingStatus(QWidget* window, Label* status);

// Says `message` to a screen reader wherever its focus is, as an announcement of `window`,
// which must be one that installAccessibleInterfaces() shows as a frame: the toolkit's own
// where it has one, else a notification shown for it. Nothing while no screen reader
// listens. The window looks the same throughout.
void announce(QWidget* window, const QString& message);

// The status texts as they stood when it was made. A screen reader speaks a change of a
// text only where the focus is, and the status texts never have the focus; so what changed
// is announced afterwards, through their window.
class StatusChanges
{
public:
    explicit StatusChanges(QList<const Label*> statuses);

    // Announces the status texts that differ from what they were; nothing if none does.
    void announce() const;

private:
    QList<const Label*> statuses_;
    QStringList before_;
};

} // namespace licht
