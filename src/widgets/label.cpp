#include "label.h"

#include "accessibility.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
// One line, tabs expanded, and "&" marking a keyboard accelerator instead of showing.
constexpr int textFlags = Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic;
} // namespace

Label::Label(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fitToCaption();
}

void Label::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    fitToCaption();
    update();
    // The caption is the label's accessible name; a screen reader reads the new one out.
    licht::captionChanged(this);
}

void Label::setTextColor(const QColor& color)
{
    if (color == textColor_)
        return;
    textColor_ = color;
    update();
}

void Label::fitToCaption()
{
    const QSize text = caption_.isEmpty() ? QSize(0, 0) : fontMetrics().size(textFlags, caption_);
    resize(text.width() + 1, text.height() + 1);
}

void Label::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        fitToCaption();
    QWidget::changeEvent(event);
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | textFlags, caption_);
}
