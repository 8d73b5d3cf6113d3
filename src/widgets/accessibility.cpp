#include "accessibility.h"

#include "accessiblewindow.h"
#include "label.h"
#include "panel.h"
#include "picturebox.h"
#include "shape.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>

namespace licht {
namespace {

// The label draws "&x" as an underlined x and "&&" as "&"; a screen reader gets the text
// as it reads.
QString withoutAccelerators(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        plain += text[i];
    }
    return plain;
}

QString spokenCaption(const Label* label)
{
    return withoutAccelerators(label->caption());
}

QString spokenCaption(const Panel* panel)
{
    return panel->caption(); // drawn as it is, "&" included
}

// Action names are what assistive tools match on, so they stay the same in every language:
// Qt's own name for a press, which tools know, and a release named alike.
const QString& releaseAction()
{
    static const QString release = QStringLiteral("Release");
    return release;
}

// What a screen reader's user is told of the actions this layer adds, by control and action.
struct ActionWords
{
    const QMetaObject* control;
    const QString& (*action)();
    const char16_t* name;
    const char16_t* description;
};

constexpr ActionWords actionWords[] = {
    {&Panel::staticMetaObject, &QAccessibleActionInterface::pressAction, u"Drücken",
     u"Drückt das Feld wie eine Maustaste, bis es losgelassen wird."},
    {&Panel::staticMetaObject, &releaseAction, u"Loslassen",
     u"Lässt das Feld los wie eine Maustaste."},
    {&PictureBox::staticMetaObject, &QAccessibleActionInterface::pressAction, u"Doppelklicken",
     u"Wirkt wie ein Doppelklick auf das Bild."},
};

const ActionWords* wordsFor(const QMetaObject& control, const QString& action)
{
    for (const ActionWords& words : actionWords)
        if (words.control == &control && words.action() == action)
            return &words;
    return nullptr;
}

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;
using Related = QList<QPair<QWidget*, QAccessible::Relation>>;

// A control of this layer: named by its caption where it has one, unless the form gives it a
// name of its own, and its actions told in German.
template <typename Control> class AccessibleControl : public QAccessibleWidget
{
public:
    AccessibleControl(Control* control, QAccessible::Role role) : QAccessibleWidget(control, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return description();
        if constexpr (requires(const Control* c) { spokenCaption(c); })
            if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
                return spokenCaption(control());
        return QAccessibleWidget::text(t);
    }

    QString localizedActionName(const QString& name) const override
    {
        const ActionWords* words = wordsFor(Control::staticMetaObject, name);
        return words ? QString::fromUtf16(words->name)
                     : QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString& name) const override
    {
        const ActionWords* words = wordsFor(Control::staticMetaObject, name);
        return words ? QString::fromUtf16(words->description)
                     : QAccessibleWidget::localizedActionDescription(name);
    }

    Relations relations(QAccessible::Relation match) const override
    {
        Relations found = QAccessibleWidget::relations(match);
        for (const auto& [other, kind] : related())
            if (match & kind)
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(other))
                    found.append({iface, kind});
        return found;
    }

protected:
    Control* control() const { return static_cast<Control*>(object()); }

    // The description where the form gives none.
    virtual QString description() const
    {
        return QAccessibleWidget::text(QAccessible::Description);
    }

    // The controls beside it that label it, or that it labels.
    virtual Related related() const { return {}; }
};

// The status texts beside a panel (same parent) that it labels.
QList<Label*> labelsOf(const Panel* panel)
{
    QList<Label*> labels;
    if (const QWidget* parent = panel->parentWidget())
        for (Label* label : parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly))
            if (label->labelledBy() == panel)
                labels << label;
    return labels;
}

// A status text. Qt's bridge to the accessibility bus knows no live regions; a status bar
// is the role that marks a text as the status of what it stands beside, and every change of
// the caption is sent as a change of the name. A screen reader's command that reads a
// window's status bar reads one of them, with its description: so each status text is
// described by the other ones beside it, and the command tells them all.
class AccessibleStatus : public AccessibleControl<Label>
{
public:
    explicit AccessibleStatus(Label* label) : AccessibleControl(label, QAccessible::StatusBar) {}

    QString description() const override
    {
        QStringList others;
        if (const QWidget* parent = widget()->parentWidget())
            for (const Label* other :
                 parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly))
                if (other != control() && !other->caption().isEmpty())
                    others << statusSentence(other);
        return others.join(QLatin1Char(' '));
    }

    Related related() const override { return {{control()->labelledBy(), QAccessible::Label}}; }
};

// A panel: reached by the buttons' arrow keys, and pressed and released as with a mouse
// button where anything listens to that. Its description is the status it labels, so that a
// screen reader that lands on the panel tells what it stands for and how it stands.
class AccessiblePanel : public AccessibleControl<Panel>
{
public:
    explicit AccessiblePanel(Panel* panel) : AccessibleControl(panel, QAccessible::Pane) {}

    QString description() const override
    {
        QStringList statuses;
        for (const Label* label : labelsOf(control()))
            if (!label->caption().isEmpty())
                statuses << spokenCaption(label);
        return statuses.join(QLatin1Char(' '));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = AccessibleControl::state();
        // Neither Tab nor a click gives a panel the focus, but the arrow keys may.
        state.focusable = true;
        return state;
    }

    Related related() const override
    {
        Related labelled;
        for (Label* label : labelsOf(control()))
            labelled.append({label, QAccessible::Labelled});
        return labelled;
    }

    // A press and a release come as a pair, as from a mouse button: the release only while
    // the press holds the panel, the press only while it does not.
    QStringList actionNames() const override
    {
        QStringList names = AccessibleControl::actionNames();
        if (widget()->isEnabled() && control()->reportsPresses())
            names << (control()->isHeldByAction() ? releaseAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        const bool press = name == pressAction();
        if (!press && name != releaseAction()) {
            AccessibleControl::doAction(name);
            return;
        }
        if (!actionNames().contains(name))
            return;
        // Pressed and released as by the mouse, so the action reaches exactly what the mouse
        // reaches, and not while a modal dialog keeps input from the window. Like a button's
        // own Press it only starts it, from the event loop, and the caller gets its answer.
        Panel* panel = control();
        QMetaObject::invokeMethod(
            panel, [panel, press] { press ? panel->pressByAction() : panel->releaseByAction(); },
            Qt::QueuedConnection);
    }
};

// The picture; where a double-click on it means anything, a press stands in for the
// double-click that a screen reader's user cannot aim.
class AccessiblePicture : public AccessibleControl<PictureBox>
{
public:
    explicit AccessiblePicture(PictureBox* picture)
        : AccessibleControl(picture, QAccessible::Graphic)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = AccessibleControl::actionNames();
        if (widget()->isEnabled() && control()->reportsDoubleClicks())
            names << pressAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            AccessibleControl::doAction(name);
            return;
        }
        // The signal a double-click gives, so the action reaches exactly what it reaches;
        // queued like a press of the panel.
        if (actionNames().contains(name))
            QMetaObject::invokeMethod(
                control(), [picture = control()] { emit picture->doubleClicked(); },
                Qt::QueuedConnection);
    }
};

const QMetaObject* windowClass = nullptr; // the program's window, shown as a frame

// Each class to its interface. Only the exact class: a subclass may bring its own interface,
// and Qt asks again with its base class's name if it does not.
QAccessibleInterface* createInterface(const QString& className, QObject* object)
{
    const auto is = [&](const QMetaObject& type) {
        return className == QLatin1StringView(type.className()) && type.cast(object);
    };
    if (is(Label::staticMetaObject))
        return new AccessibleStatus(static_cast<Label*>(object));
    if (is(Panel::staticMetaObject))
        return new AccessiblePanel(static_cast<Panel*>(object));
    // The lamp only shows; its owner names its state, since its colour cannot.
    if (is(Shape::staticMetaObject))
        return new QAccessibleWidget(static_cast<Shape*>(object), QAccessible::Graphic);
    if (is(PictureBox::staticMetaObject))
        return new AccessiblePicture(static_cast<PictureBox*>(object));
    if (windowClass && is(*windowClass) && object->isWidgetType())
        return createAccessibleWindow(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

QString statusSentence(const Label* label)
{
    QString said = spokenCaption(label);
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label->labelledBy()))
        said = iface->text(QAccessible::Name) + QStringLiteral(": ") + said;
    return said;
}

void captionChanged(Label* label)
{
    QAccessibleEvent name(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    if (Panel* panel = label->labelledBy()) {
        QAccessibleEvent described(panel, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (const QWidget* parent = label->parentWidget()) {
        for (Label* other : parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == label)
                continue;
            QAccessibleEvent described(other, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
    }
}

void installAccessibleInterfaces(const QMetaObject& window)
{
    windowClass = &window;
    // Qt ignores a factory it already has.
    QAccessible::installFactory(createInterface);
}

} // namespace licht
