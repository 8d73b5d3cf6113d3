#include "panel.h"

#include "captionfont.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace {
bool isPanelButton(Qt::MouseButton button)
{
    return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

constexpr int captionFlags = Qt::AlignCenter | Qt::TextSingleLine;

// Inside the 1-pixel bevel, where the focus frame goes.
QRect insideBevel(const QRect& rect)
{
    return rect.adjusted(1, 1, -1, -1);
}
} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    // Tab and clicks pass panels by; only the buttons' arrow keys may land on one.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void Panel::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    fitCaption();
    update();
    // The caption is the panel's accessible name.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void Panel::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void Panel::setTextColor(const QColor& color)
{
    if (color == textColor_)
        return;
    textColor_ = color;
    update();
}

QColor Panel::shown() const
{
    if (color_.isValid())
        return color_;
    const auto* ground = dynamic_cast<const PanelGround*>(parentWidget());
    const QColor under = ground ? ground->color() : QColor();
    return under.isValid() ? under : palette().color(QPalette::Window);
}

bool Panel::reportsPresses() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Panel::mouseDown)) ||
           isSignalConnected(QMetaMethod::fromSignal(&Panel::mouseUp));
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a colour of its own the panel leaves the inside to what it lies on.
    if (color_.isValid())
        painter.fillRect(rect(), color_);
    qDrawShadePanel(&painter, rect(), palette());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = insideBevel(rect());
        // Some styles draw the frame in the colour that stands out from what lies behind it.
        focus.backgroundColor = shown();
        // Only the frame's line: some styles also tint what the frame encloses, and the
        // inside of a panel shows the panel's own colour, whatever has the focus.
        painter.save();
        painter.setClipRegion(QRegion(focus.rect).subtracted(insideBevel(focus.rect)));
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        painter.restore();
    }
    if (captionFont_)
        painter.setFont(*captionFont_);
    painter.setPen(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    // Centred in the whole panel, which is centred inside the bevel as well.
    painter.drawText(rect(), captionFlags, caption_);
}

void Panel::fitCaption()
{
    // The caption's ink stays inside the bevel. The focus frame's line may cross it, drawn
    // under it, rather than cost it its size.
    const QFont fitted =
        licht::captionFont(font(), caption_, captionFlags, rect(), insideBevel(rect()), this);
    captionFont_.reset();
    if (fitted != font())
        captionFont_ = fitted;
    fittedSize_ = size();
}

void Panel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitCaption();
    QWidget::changeEvent(event);
}

void Panel::resizeEvent(QResizeEvent* event)
{
    // The first show delivers the size the caption was already fitted to as a resize.
    if (event->size() != fittedSize_)
        fitCaption();
    QWidget::resizeEvent(event);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    // The toolkit keeps the mouse from a window that a modal dialog blocks; a press that
    // comes through all the same is not taken either.
    if (!isPanelButton(event->button()) || blockedByModalDialog()) {
        event->ignore();
        return;
    }
    watchWindow();
    mouseHeld_ |= event->button();
    const QScopedValueRollback reporting(reportingPress_, event->button());
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The toolkit hands over the second press of a double-click only in this form.
    mousePressEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    // A release whose press never reached the panel, such as one that a modal dialog kept
    // away and which ends once the dialog has gone, is no release of the panel's. One that
    // comes while a dialog is open is reported once the dialog has gone.
    if (!isPanelButton(event->button()) || !mouseHeld_.testFlag(event->button()) ||
        blockedByModalDialog()) {
        event->ignore();
        return;
    }
    letGoOf(event->button(), event->modifiers(), event->position().toPoint());
}

void Panel::letGoOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // A report may open a modal dialog, after which the hold is read anew.
        if (!(buttons & button) || !mouseHeld_.testFlag(button))
            continue;
        mouseHeld_ &= ~Qt::MouseButtons(button);
        emit mouseUp(button, modifiers, pos);
    }
}

void Panel::watchWindow()
{
    QWindow* const handle = window()->windowHandle();
    if (handle == watched_)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    // Every mouse event of the window says which buttons are down, also one that the toolkit
    // routes elsewhere or nowhere, as it does with the releases after a modal dialog: a
    // button the panel holds that is up by then has been let go of.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (watched == watched_ && mouseHeld_ && !blockedByModalDialog()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            letGoOf(mouseHeld_ & ~mouse->buttons(), mouse->modifiers(),
                    mapFromGlobal(mouse->globalPosition().toPoint()));
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Panel::dialogGone()
{
    if (blockedByModalDialog())
        return; // another dialog: its end looks again
    letGoOf(mouseHeld_ & ~QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers(),
            mapFromGlobal(QCursor::pos()));
}

void Panel::pressByAction()
{
    if (heldByAction_ || blockedByModalDialog())
        return;
    heldByAction_ = true;
    const QScopedValueRollback reporting(reportingActionPress_, true);
    emit mouseDown(Qt::LeftButton, Qt::NoModifier, rect().center());
}

void Panel::releaseByAction()
{
    // One that comes while a modal dialog is open does nothing: the press goes on holding.
    if (!heldByAction_ || blockedByModalDialog())
        return;
    heldByAction_ = false;
    emit mouseUp(Qt::LeftButton, Qt::NoModifier, rect().center());
}

bool Panel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked) {
        // A modal dialog over the window that the press being reported has opened, such as
        // the error box of a press whose handler failed, takes that press: it holds nothing
        // any more, and its release is not reported. Other holds go on.
        mouseHeld_ &= ~Qt::MouseButtons(reportingPress_);
        if (reportingActionPress_)
            heldByAction_ = false;
    } else if (event->type() == QEvent::WindowUnblocked && mouseHeld_) {
        // The toolkit kept the releases from the window while the dialog was open. They are
        // reported from the event loop, as input is, once the dialog's caller has returned.
        QMetaObject::invokeMethod(this, &Panel::dialogGone, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

bool Panel::blockedByModalDialog() const
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != window();
}
