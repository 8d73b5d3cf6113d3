#pragma once

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QRgb>

class QWidget;

// The colours that the window's handlers gave the window and its controls. On a change of
// the desktop's theme the toolkit polishes every widget anew, and some themes hand each one
// their own palette on the way; the window would then show colours of no state at all. So
// each colour set here is put back whenever a change of palette, style, font or theme has
// taken it away, until a handler sets another. A widget that was never given a colour
// follows the theme.
class KeptColours : public QObject
{
public:
    using QObject::QObject;

    // Gives `widget` `color` in `role`, and keeps it there.
    void set(QWidget* widget, QPalette::ColorRole role, QRgb color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore(QWidget* widget);

    QHash<const QObject*, QHash<QPalette::ColorRole, QRgb>> kept_;
};
