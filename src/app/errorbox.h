#pragma once

#include <QString>

class QWidget;

namespace licht {

// The box text for an error message: the message with a closing period, an empty line,
// then what OK and Cancel do.
QString errorBoxText(const QString& message);

// The box title: the running program's file name without folder and extension.
QString errorBoxTitle();

// Shows the error box, modal for the whole application; the windows behind it go on
// repainting. It opens over `over`, the window whose handler failed, where there is one, and
// wholly on the screen. Returns true when the user chose OK (or Enter), false for Cancel,
// Escape or the box's close button.
bool showErrorBox(const QString& message, QWidget* over = nullptr);

} // namespace licht
