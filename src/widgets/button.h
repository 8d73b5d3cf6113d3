#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QString>

#include <optional>

// A push button as the window's users know it: Space or Enter clicks the focused button
// (Enter on its release), Escape does nothing, and the arrow keys move the focus to the
// next or previous enabled control in tab order, panels included. A caption too wide or too
// high for the button at its font is drawn in a smaller size of the same family that fits.
class Button : public QPushButton
{
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveFocus(bool forward);
    void fitCaption();

    bool enterDown_ = false;
    // Measured once for captionFor_ and measured again when the caption, the font, the style
    // or the size changes, not on every paint: the smaller font the caption is drawn in,
    // with its metrics, or nothing where it fits at the button's own font.
    std::optional<QFont> captionFont_;
    std::optional<QFontMetrics> captionMetrics_;
    QString captionFor_;
    bool captionFitted_ = false;
};
