#include "accessiblewindow.h"

#include "accessibility.h"
#include "label.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace licht {
namespace {

// What the window says when its status changes, where the toolkit has no announcement of its
// own. It is no control and shows nothing: it exists for a screen reader alone, which speaks
// a notification when it is shown, wherever the focus is. It is not among the window's
// children, so a review of the window's contents does not come across it.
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

class AccessibleWindow : public QAccessibleWidget
{
public:
    explicit AccessibleWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    ~AccessibleWindow() override
    {
        if (announcement_)
            QAccessible::deleteAccessibleInterface(announcementId_);
    }

    // Made when first needed: a toolkit that announces by itself never needs it.
    Announcement* announcement()
    {
        if (!announcement_) {
            announcement_ = new Announcement(widget());
            announcementId_ = QAccessible::registerAccessibleInterface(announcement_);
        }
        return announcement_;
    }

    QAccessibleInterface* child(int index) const override
    {
        const int leading = leadingStatusIndex();
        const int last = QAccessibleWidget::childCount() - 1;
        if (leading < 0 || index < leading || index > last)
            return QAccessibleWidget::child(index);
        return QAccessibleWidget::child(index == last ? leading : index + 1);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int index = QAccessibleWidget::indexOfChild(child);
        const int leading = leadingStatusIndex();
        if (leading < 0 || index < leading)
            return index;
        return index == leading ? QAccessibleWidget::childCount() - 1 : index - 1;
    }

    void setLeadingStatus(Label* status) { leading_ = status; }

private:
    // Where the leading status text stands among the window's own children, or -1.
    int leadingStatusIndex() const
    {
        if (!leading_)
            return -1;
        return QAccessibleWidget::indexOfChild(QAccessible::queryAccessibleInterface(leading_));
    }

    QPointer<Label> leading_;
    Announcement* announcement_ = nullptr;
    QAccessible::Id announcementId_ = 0;
};

} // namespace

QAccessibleInterface* createAccessibleWindow(QWidget* window)
{
    return new AccessibleWindow(window);
}

void setLeadingStatus(QWidget* window, Label* status)
{
    if (auto* iface =
            dynamic_cast<AccessibleWindow*>(QAccessible::queryAccessibleInterface(window)))
        iface->setLeadingStatus(status);
}

void announce(QWidget* window, const QString& message)
{
    // Without a screen reader nobody listens.
    if (!window || message.isEmpty() || !QAccessible::isActive())
        return;
    auto* iface = dynamic_cast<AccessibleWindow*>(QAccessible::queryAccessibleInterface(window));
    if (!iface)
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The toolkit's own announcement, which its bridge hands to the screen reader as the
    // message itself. A screen reader that keeps what it learnt of an object speaks every
    // later showing of the notification below with the first one's text.
    QAccessibleAnnouncementEvent announcement(iface, message);
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&announcement);
#else
    Announcement* notification = iface->announcement();
    notification->setMessage(message);
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

StatusChanges::StatusChanges(QList<const Label*> statuses) : statuses_(std::move(statuses))
{
    for (const Label* status : statuses_)
        before_ << status->caption();
}

void StatusChanges::announce() const
{
    if (statuses_.isEmpty() || !QAccessible::isActive())
        return;
    QStringList changes;
    for (qsizetype i = 0; i < statuses_.size(); ++i) {
        const QString now = statuses_[i]->caption();
        if (now != before_[i] && !now.isEmpty())
            changes << statusSentence(statuses_[i]);
    }
    licht::announce(statuses_.front()->window(), changes.join(QLatin1Char(' ')));
}

} // namespace licht
