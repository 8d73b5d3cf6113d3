#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <optional>

// A push button as the window's users know it: Space or Enter clicks the focused button
// (Enter on its release), Escape does nothing, and the arrow keys move the focus to the
// next or previous enabled control in tab order, panels included. A caption shows whole inside
// the style's contents rectangle, clear of the frame by the style's button margin; where it
// does not at the button's font, it is drawn in the largest smaller size of the family that
// does. Buttons that belong together can be given one size for their captions.
class Button : public QPushButton
{
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

    // The captions of `buttons` are drawn in one size from now on: their font's where every
    // one of them fits at it, otherwise the largest at which all of them fit. The buttons are
    // expected to share one font, as the controls of a window do.
    static void drawCaptionsAlike(const QList<Button*>& buttons);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveFocus(bool forward);
    // The buttons whose captions are drawn in one size with this one's, this one included.
    QList<Button*> alike() const;
    void fitCaption();
    void captionChanged();

    bool enterDown_ = false;
    // Measured once for captionFor_ and measured again when the caption, the font, the style
    // or the size changes, not on every paint: the smaller font the caption is drawn in,
    // with its metrics, or nothing where it fits at the button's own font.
    std::optional<QFont> captionFont_;
    std::optional<QFontMetrics> captionMetrics_;
    QString captionFor_;
    bool captionFitted_ = false;
    bool captionDrawn_ = false; // painted at least once, with the caption font of then
    QList<QPointer<Button>> alike_;
};
