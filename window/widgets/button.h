#pragma once

#include <QPushButton>

// A push button as the window's users know it: Space or Enter clicks the focused button
// (Enter on its release), Escape does nothing, and the arrow keys move the focus to the
// next or previous enabled control in tab order, panels included.
class Button : public QPushButton
{
    Q_OBJECT

public:
    // Set on widgets that take no focus from Tab or clicks but may be reached by the arrows.
    static constexpr const char* arrowStopProperty = "arrowStop";

    explicit Button(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void moveFocus(bool forward);

    bool enterDown_ = false;
};
