#pragma once

#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QString>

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
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Everything the style's drawing of the button depends on.
    struct Look
    {
        QSize size;
        QString text;
        qint64 icon = 0;
        QSize iconSize;
        int state = 0;
        int features = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        int colorGroup = 0;
        QFont font;
        const void* style = nullptr;
        int underlineShortcut = 0;
        qreal ratio = 0;

        bool operator==(const Look&) const = default;
    };

    void moveFocus(bool forward);

    bool enterDown_ = false;

    // The style's drawing of the button as it looks now, kept until the look changes: laying
    // out and shaping the caption is most of the cost of painting a button.
    QImage drawn_;
    Look drawnLook_;
    bool drawing_ = false; // the style is painting into drawn_
};
