#pragma once

#include <QString>

class Label;
struct QMetaObject;

namespace licht {

// Shows this layer's controls to a screen reader through the interfaces of accessibility.cpp,
// and every window of class `window` as createAccessibleWindow() does. The window calls this
// as it is made, before its controls are: Qt drops the registration when an application
// object ends.
void installAccessibleInterfaces(const QMetaObject& window);

// The sentence a screen reader is told for a status text beside the others: after the name
// of the panel that labels it, where one does ("Tageszeit: Nacht.").
QString statusSentence(const Label* label);

// Tells a screen reader that the caption of `label` has changed: its name, and the
// descriptions that tell it, its panel's and the other status texts'. A screen reader that
// keeps what it has read of an object reads it anew only when told.
void captionChanged(Label* label);

} // namespace licht
