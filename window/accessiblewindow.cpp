#include "window/accessiblewindow.h"

#include "window/tflicht.h"
#include "window/widgets/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <array>

namespace licht {
namespace {

// What the window says when its status changes. It is no control and shows nothing: it
// exists for a screen reader alone, which speaks a notification when it is shown, wherever
// the focus is. It is not among the window's children, so a review of the window's
// contents does not come across it.
class Announcement : public QAccessibleInterface
{
public:
    explicit Announcement(QWidget* window) : window_(window) {}

    void setMessage(const QString& message) { message_ = message; }

    bool isValid() const override { return !window_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return window_ ? QAccessible::queryAccessibleInterface(window_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // A screen reader speaks a notification as its role, its name and then its description.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? message_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

private:
    QPointer<QWidget> window_;
    QString message_;
};

// The window: a frame named by its title, where Qt would show a window made from a plain
// widget as a mere client area. A screen reader's command that reads the status bar reads
// the last one among the window's children; that is the lamp's, the window's first concern.
class AccessibleWindow : public QAccessibleWidget
{
public:
    explicit AccessibleWindow(TFLicht* window) : QAccessibleWidget(window, QAccessible::Window)
    {
        announcement_ = new Announcement(window);
        announcementId_ = QAccessible::registerAccessibleInterface(announcement_);
    }

    ~AccessibleWindow() override { QAccessible::deleteAccessibleInterface(announcementId_); }

    Announcement* announcement() const { return announcement_; }

    QAccessibleInterface* child(int index) const override
    {
        const int lamp = lampStatusIndex();
        const int last = QAccessibleWidget::childCount() - 1;
        if (lamp < 0 || index < lamp || index > last)
            return QAccessibleWidget::child(index);
        return QAccessibleWidget::child(index == last ? lamp : index + 1);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int index = QAccessibleWidget::indexOfChild(child);
        const int lamp = lampStatusIndex();
        if (lamp < 0 || index < lamp)
            return index;
        return index == lamp ? QAccessibleWidget::childCount() - 1 : index - 1;
    }

private:
    // Where the lamp's status stands among the window's own children, or -1.
    int lampStatusIndex() const
    {
        const auto* window = static_cast<const TFLicht*>(widget());
        if (!window->LbL)
            return -1;
        return QAccessibleWidget::indexOfChild(QAccessible::queryAccessibleInterface(window->LbL));
    }

    Announcement* announcement_;
    QAccessible::Id announcementId_;
};

QAccessibleInterface* createWindowInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("TFLicht"))
        if (auto* window = qobject_cast<TFLicht*>(object))
            return new AccessibleWindow(window);
    return nullptr;
}

// The status texts, the lamp's first.
std::array<const Label*, 2> statuses(const TFLicht* window)
{
    return {window->LbL, window->LbTz};
}

} // namespace

void installAccessibleWindow()
{
    QAccessible::installFactory(createWindowInterface);
}

StatusChanges::StatusChanges(const TFLicht* window) : window_(window)
{
    for (const Label* status : statuses(window))
        before_ << status->caption();
}

void StatusChanges::announce() const
{
    // Without a screen reader nobody listens.
    if (!QAccessible::isActive())
        return;
    QStringList changes;
    qsizetype i = 0;
    for (const Label* status : statuses(window_)) {
        const QString now = status->caption();
        if (now != before_.value(i++) && !now.isEmpty())
            changes << labelledStatus(status);
    }
    if (changes.isEmpty())
        return;
    auto* iface = dynamic_cast<AccessibleWindow*>(
        QAccessible::queryAccessibleInterface(const_cast<TFLicht*>(window_)));
    if (!iface)
        return;
    iface->announcement()->setMessage(changes.join(QLatin1Char(' ')));
    QAccessibleEvent shown(iface->announcement(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace licht
