#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <optional>

// A raised panel with a centred caption. It shows the colour of the window it lies on (the
// parent's `color`, or the theme's window colour where the parent has none) until a colour is
// set on the panel itself; its caption is drawn in its text colour, or in the theme's. Presses and
// releases of the left, right and middle buttons are reported; a release always reaches the panel
// that saw the press, wherever the pointer is by then, and is reported only where the panel saw
// that press: a press that a modal dialog kept from the panel holds nothing, and its release is not
// reported either. A caption too wide or too high for the panel at its font is drawn in a smaller
// size of the same family that fits. A panel reached by the arrow keys shows the style's focus
// frame inside its bevel.
//
// A modal dialog over the panel's window, such as the error box of a failed press, takes the
// press whose report opened it: that press holds nothing any more, and no later release of it is
// reported, whether it comes by the mouse or by an action. Every other hold outlasts the dialog.
// The toolkit keeps the mouse from the window while the dialog is open and may route no release
// to the panel after it, so the panel keeps its own count of the buttons it holds and reads every
// mouse event of its window for the ones let go of: a button let go of while the dialog was open
// is reported once it has gone, one let go of after it as it happens.
class Panel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    // Invalid: none of its own.
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    explicit Panel(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // The colour the panel's inside shows now: its own, or else the window's.
    QColor shownColor() const;

    // Whether anything listens to the presses and releases, so that offering them to a
    // screen reader's user makes sense.
    bool reportsPresses() const;

    // A press and a release of the left button in the panel's middle that come from an
    // assistive tool's actions instead of the mouse. They hold the panel apart from the mouse,
    // and as the mouse does: a press counts only while no action's press holds the panel and
    // no modal dialog keeps input from the panel's window; a release only while such a press
    // holds it and no modal dialog keeps input away: one that comes while a dialog is open does
    // nothing, and the press goes on holding the panel.
    void pressByAction();
    void releaseByAction();
    bool isHeldByAction() const { return heldByAction_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitCaption();

    bool blockedByModalDialog() const;
    void dialogGone();
    void watchWindow();
    // Reports the release of each of `buttons` that the panel holds.
    void letGoOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);

    QString caption_;
    QColor color_;
    QColor textColor_;
    Qt::MouseButtons mouseHeld_; // the buttons whose press the panel saw, until released
    bool heldByAction_ = false;
    // The press being reported right now, by the mouse or by the action.
    Qt::MouseButton reportingPress_ = Qt::NoButton;
    bool reportingActionPress_ = false;
    QPointer<QWindow> watched_; // the window whose mouse events tell which buttons are up
    // The smaller font the caption is drawn in, or nothing where it fits at the panel's own
    // font; measured when the caption, the font or the size changes.
    std::optional<QFont> captionFont_;
    QSize fittedSize_; // the size captionFont_ was measured for
};
