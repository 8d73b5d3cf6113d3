#pragma once

#include <QAccessible>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

class Label;
class QWidget;

namespace licht {

// A window as a screen reader meets it: a frame named by its title, where Qt would show a
// window made from a plain widget as a mere client area. The status text that the window's
// property "leadingStatus" names comes last among its children, where a screen reader's
// command that reads the status bar looks.
QAccessibleInterface* createAccessibleWindow(QWidget* window);

// Shows every window of class Window to a screen reader as above. Calling it again does
// nothing.
template <typename Window> void installAccessibleWindow()
{
    // Only the exact class: Qt asks again with the base class's name for a subclass.
    QAccessible::installFactory([](const QString& className, QObject* object) {
        QAccessibleInterface* iface = nullptr;
        if (className == QLatin1StringView(Window::staticMetaObject.className()))
            if (auto* window = qobject_cast<Window*>(object))
                iface = createAccessibleWindow(window);
        return iface;
    });
}

// Says `message` to a screen reader wherever its focus is, as an announcement of `window`,
// which must be one that installAccessibleWindow() shows: the toolkit's own where it has one,
// else a notification shown for it. Nothing while no screen reader listens. The window looks
// the same throughout.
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
