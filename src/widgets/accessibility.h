#pragma once

#include <QString>

class Label;

namespace licht {

// Makes the window's own controls readable and usable by a screen reader: labels and panels
// are named by their captions, a label is a status labelled by the control it names, a panel
// is focusable as the arrow keys make it and offers a press and a release, the lamp is a
// graphic described by the name of its state, and the picture offers its double-click as an
// action. The window calls this as it is made, before its controls are, so the interfaces
// exist also under a later application object (Qt drops the registration when one ends).
// Calling it again does nothing.
void installAccessibleInterfaces();

// A status text as a screen reader is told it beside the others: after the name of the
// control that labels it, where one does ("Tageszeit: Nacht.").
QString labelledStatus(const Label* label);

// Tells a screen reader that the caption of `label` has changed: its name, and the
// descriptions that tell it, the labelling control's and the other status texts'. A screen
// reader that keeps what it has read of an object reads it anew only when told.
void captionChanged(Label* label);

} // namespace licht
