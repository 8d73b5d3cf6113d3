#include "accessibility.h"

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

// A control named by its caption, unless the form gives it a name of its own.
template <typename Control> class CaptionedControl : public QAccessibleWidget
{
public:
    CaptionedControl(Control* control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return spokenCaption(control());
        return QAccessibleWidget::text(t);
    }

protected:
    Control* control() const { return static_cast<Control*>(object()); }
};

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// Action names are what assistive tools match on, so they stay the same in every language:
// Qt's own name for a press, which tools know, and a release named alike. Only the
// descriptions are German.
QString releaseAction()
{
    return QStringLiteral("Release");
}

// The labels beside a control (same parent) that name it as the one labelling them.
QList<Label*> labelsOf(const QWidget* control)
{
    QList<Label*> labels;
    const QWidget* parent = control->parentWidget();
    if (!parent || control->objectName().isEmpty())
        return labels;
    const auto siblings = parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly);
    for (Label* label : siblings)
        if (label->labelledBy() == control->objectName())
            labels << label;
    return labels;
}

// The control beside a label (same parent) that its labelledBy names, or none.
QWidget* labelling(const Label* label)
{
    const QString by = label->labelledBy();
    const QWidget* parent = label->parentWidget();
    if (by.isEmpty() || !parent)
        return nullptr;
    return parent->findChild<QWidget*>(by, Qt::FindDirectChildrenOnly);
}

// A status text. Qt's bridge to the accessibility bus knows no live regions; a status bar
// is the role that marks a text as the status of what it stands beside, and every change of
// the caption is sent as a change of the name. A screen reader's command that reads a
// window's status bar reads one of them, with its description: so each status text is
// described by the other ones beside it, each after what labels it ("Tageszeit: Nacht."),
// and the command tells them all.
class AccessibleStatus : public CaptionedControl<Label>
{
public:
    explicit AccessibleStatus(Label* label) : CaptionedControl(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return CaptionedControl::text(t);
        QStringList others;
        const QWidget* parent = widget()->parentWidget();
        if (!parent)
            return QString();
        const auto siblings = parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly);
        for (const Label* other : siblings) {
            if (other == control() || other->caption().isEmpty())
                continue;
            others << labelledStatus(other);
        }
        return others.join(QLatin1Char(' '));
    }

    Relations relations(QAccessible::Relation match) const override
    {
        Relations found = CaptionedControl::relations(match);
        if (match & QAccessible::Label)
            if (QWidget* by = labelling(control()))
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(by))
                    found.append({iface, QAccessible::Label});
        return found;
    }
};

// A panel: reached by the buttons' arrow keys, and pressed and released as with a mouse
// button where anything listens to that. Its description is the status it labels, so that a
// screen reader that lands on the panel tells what it stands for and how it stands.
class AccessiblePanel : public CaptionedControl<Panel>
{
public:
    explicit AccessiblePanel(Panel* panel) : CaptionedControl(panel, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            QStringList statuses;
            for (const Label* label : labelsOf(widget()))
                if (!label->caption().isEmpty())
                    statuses << spokenCaption(label);
            return statuses.join(QLatin1Char(' '));
        }
        return CaptionedControl::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = CaptionedControl::state();
        // Neither Tab nor a click gives a panel the focus, but the arrow keys may.
        state.focusable = true;
        return state;
    }

    Relations relations(QAccessible::Relation match) const override
    {
        Relations found = CaptionedControl::relations(match);
        if (match & QAccessible::Labelled)
            for (Label* label : labelsOf(widget()))
                if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label))
                    found.append({iface, QAccessible::Labelled});
        return found;
    }

    // A press and a release come as a pair, as from a mouse button: the release only while
    // the press holds the panel, the press only while it does not.
    QStringList actionNames() const override
    {
        QStringList names = CaptionedControl::actionNames();
        if (widget()->isEnabled() && control()->reportsPresses())
            names << (control()->isHeldByAction() ? releaseAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        const bool press = name == pressAction();
        if (!press && name != releaseAction()) {
            CaptionedControl::doAction(name);
            return;
        }
        if (!actionNames().contains(name))
            return;
        // A press and release of the left button in the panel's middle, as the mouse gives,
        // so the action reaches exactly what the mouse reaches, and it holds the panel only
        // where the mouse's press would: not while a modal dialog keeps input from the
        // window. Like a button's own Press, the action only starts it: it follows from the
        // event loop, as input does, and the caller gets its answer at once.
        Panel* panel = control();
        QMetaObject::invokeMethod(
            panel, [panel, press] { press ? panel->pressByAction() : panel->releaseByAction(); },
            Qt::QueuedConnection);
    }

    QString localizedActionName(const QString& name) const override
    {
        if (name == pressAction())
            return QStringLiteral("Drücken");
        if (name == releaseAction())
            return QStringLiteral("Loslassen");
        return CaptionedControl::localizedActionName(name);
    }

    QString localizedActionDescription(const QString& name) const override
    {
        if (name == pressAction())
            return QStringLiteral("Drückt das Feld wie eine Maustaste, bis es losgelassen wird.");
        if (name == releaseAction())
            return QStringLiteral("Lässt das Feld los wie eine Maustaste.");
        return CaptionedControl::localizedActionDescription(name);
    }
};

// The lamp is told apart by colour only; its description is the name of its state, which
// its owner gives it. A screen reader's review of the window reads a graphic by its name
// alone, so the name carries the state too ("Lampe an").
class AccessibleLamp : public QAccessibleWidget
{
public:
    explicit AccessibleLamp(Shape* lamp) : QAccessibleWidget(lamp, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        const QString state = static_cast<const Shape*>(object())->stateName();
        const QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Description && !state.isEmpty())
            return state;
        if (t == QAccessible::Name && !state.isEmpty() && !text.isEmpty())
            return text + QLatin1Char(' ') + state;
        return text;
    }
};

// The picture; where a double-click on it means anything, a press stands in for the
// double-click that a screen reader's user cannot aim.
class AccessiblePicture : public QAccessibleWidget
{
public:
    explicit AccessiblePicture(PictureBox* picture)
        : QAccessibleWidget(picture, QAccessible::Graphic)
    {
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && picture()->reportsDoubleClicks())
            names << pressAction();
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // The signal a double-click gives, so the action reaches exactly what it reaches;
        // queued like a press of the panel.
        if (actionNames().contains(name))
            QMetaObject::invokeMethod(
                picture(), [picture = picture()] { emit picture->doubleClicked(); },
                Qt::QueuedConnection);
    }

    QString localizedActionName(const QString& name) const override
    {
        if (name == pressAction())
            return QStringLiteral("Doppelklicken");
        return QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString& name) const override
    {
        if (name == pressAction())
            return QStringLiteral("Wirkt wie ein Doppelklick auf das Bild.");
        return QAccessibleWidget::localizedActionDescription(name);
    }

private:
    PictureBox* picture() const { return static_cast<PictureBox*>(object()); }
};

// Only the exact class: a subclass of one of these may bring its own interface, and Qt asks
// again with the base class name if it does not.
template <typename Control> bool isExactly(const QString& className)
{
    return className == QLatin1StringView(Control::staticMetaObject.className());
}

QAccessibleInterface* createInterface(const QString& className, QObject* object)
{
    if (isExactly<Label>(className))
        if (auto* label = qobject_cast<Label*>(object))
            return new AccessibleStatus(label);
    if (isExactly<Panel>(className))
        if (auto* panel = qobject_cast<Panel*>(object))
            return new AccessiblePanel(panel);
    if (isExactly<Shape>(className))
        if (auto* lamp = qobject_cast<Shape*>(object))
            return new AccessibleLamp(lamp);
    if (isExactly<PictureBox>(className))
        if (auto* picture = qobject_cast<PictureBox*>(object))
            return new AccessiblePicture(picture);
    return nullptr;
}

} // namespace

QString labelledStatus(const Label* label)
{
    QString said = spokenCaption(label);
    if (QWidget* by = labelling(label))
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(by))
            said = iface->text(QAccessible::Name) + QStringLiteral(": ") + said;
    return said;
}

void captionChanged(Label* label)
{
    QAccessibleEvent name(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    if (QWidget* by = labelling(label)) {
        QAccessibleEvent described(by, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (const QWidget* parent = label->parentWidget()) {
        const auto siblings = parent->findChildren<Label*>(QString(), Qt::FindDirectChildrenOnly);
        for (Label* other : siblings) {
            if (other == label)
                continue;
            QAccessibleEvent described(other, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
    }
}

void installAccessibleInterfaces()
{
    // Qt ignores a factory it already has.
    QAccessible::installFactory(createInterface);
}

} // namespace licht
