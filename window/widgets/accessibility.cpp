#include "window/widgets/accessibility.h"

#include "window/look.h"
#include "window/widgets/label.h"
#include "window/widgets/panel.h"
#include "window/widgets/picturebox.h"
#include "window/widgets/shape.h"

#include <QAccessible>
#include <QAccessibleWidget>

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
            return spokenCaption(static_cast<const Control*>(object()));
        return QAccessibleWidget::text(t);
    }
};

// The lamp is told apart by colour only; its description says what the colour means.
class AccessibleLamp : public QAccessibleWidget
{
public:
    explicit AccessibleLamp(Shape* lamp) : QAccessibleWidget(lamp, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const QString state = stateOf(static_cast<const Shape*>(object())->brushColor());
            if (!state.isEmpty())
                return state;
        }
        return QAccessibleWidget::text(t);
    }

private:
    static QString stateOf(const QColor& color)
    {
        const QRgb rgb = color.rgb();
        if (rgb == look::cream)
            return QStringLiteral("an");
        // The lamp is off at start, it only has not been painted gray yet: white means off
        // just as gray does.
        if (rgb == look::gray || rgb == QColor(Qt::white).rgb())
            return QStringLiteral("aus");
        if (rgb == look::red)
            return QStringLiteral("Alarm");
        return QString();
    }
};

QAccessibleInterface* createInterface(const QString& className, QObject* object)
{
    // Only the exact class: a subclass of one of these may bring its own interface, and
    // Qt asks again with the base class name if it does not.
    if (className == QLatin1String("Label"))
        if (auto* label = qobject_cast<Label*>(object))
            return new CaptionedControl<Label>(label, QAccessible::StaticText);
    if (className == QLatin1String("Panel"))
        if (auto* panel = qobject_cast<Panel*>(object))
            return new CaptionedControl<Panel>(panel, QAccessible::Pane);
    if (className == QLatin1String("Shape"))
        if (auto* lamp = qobject_cast<Shape*>(object))
            return new AccessibleLamp(lamp);
    if (className == QLatin1String("PictureBox"))
        if (auto* picture = qobject_cast<PictureBox*>(object))
            return new QAccessibleWidget(picture, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    // Qt ignores a factory it already has.
    QAccessible::installFactory(createInterface);
}

} // namespace licht
