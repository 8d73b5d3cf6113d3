/*
 * Records each widget's colours by role and, as an event filter on those widgets, compares the
 * current palette with the record after a theme-related event, rewriting only what differs.
 */
#include "keptcolours.h"

#include <QEvent>
#include <QWidget>

void KeptColours::set(QWidget* widget, QPalette::ColorRole role, QRgb color)
{
    auto& colours = kept_[widget];
    // An empty entry means this widget's first colour, so the filter is installed once per widget,
    // however many roles follow.
    if (colours.isEmpty())
        widget->installEventFilter(this);
    // Recorded before the palette is set: the PaletteChange that follows runs restore(), which
    // would otherwise bring back the role's previous colour.
    colours.insert(role, color);
    QPalette palette = widget->palette();
    palette.setColor(role, QColor(color));
    widget->setPalette(palette);
}

bool KeptColours::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        // Only the widgets given a colour here are watched.
        restore(static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    // The base returns false, so the widget still handles the event itself.
    return QObject::eventFilter(watched, event);
}

void KeptColours::restore(QWidget* widget)
{
    // Setting the palette sends another PaletteChange, which then finds every colour in place.
    const auto kept = kept_.constFind(widget);
    if (kept == kept_.constEnd())
        return;
    QPalette palette = widget->palette();
    bool changed = false;
    for (auto colour = kept->constBegin(); colour != kept->constEnd(); ++colour) {
        if (palette.color(colour.key()) != QColor(colour.value())) {
            palette.setColor(colour.key(), QColor(colour.value()));
            changed = true;
        }
    }
    if (changed)
        widget->setPalette(palette);
}
