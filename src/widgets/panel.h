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

// What a panel lies on, where that paints a colour of its own: a panel without one shows it,
// and draws its focus frame against it.
class PanelGround
{
public:
    virtual ~PanelGround() = default;
    // Invalid: the theme's window colour.
    virtual QColor color() const = 0;
};

// A raised panel with a centred caption that reports presses and releases of the left, right
// and middle buttons. It paints a background only once a colour is set on it. A release is
// reported where the panel saw its press, wherever the pointer is by then. Neither Tab nor a
// click gives a panel the focus; only the buttons' arrow keys may.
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

    // Whether anything listens to the presses and releases, so that offering them to a
    // screen reader's user makes sense.
    bool reportsPresses() const;

    // A press and a release of the left button in the panel's middle from an assistive
    // tool's actions: they hold the panel apart from the mouse, one press at a time.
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
    QColor shown() const;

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
    // The smaller font that fits a caption too large for the panel at its own font.
    std::optional<QFont> captionFont_;
    QSize fittedSize_; // the size captionFont_ was measured for
};
