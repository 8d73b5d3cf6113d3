#include "label.h"

#include "accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {
// One line, tabs expanded, and "&" marking a keyboard accelerator instead of showing.
constexpr int textFlags = Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic;

// The flags whose effect CaptionText reproduces itself. Tabs and accelerator marks never
// reach it (see needsFormatting), so their flags change nothing.
constexpr int reproducedFlags = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter |
                                Qt::AlignBottom | Qt::TextSingleLine | Qt::TextExpandTabs |
                                Qt::TextShowMnemonic | Qt::TextHideMnemonic;

// Characters that drawText rewrites before laying the text out (accelerator marks, tabs,
// line breaks, length variants) or that start a new line.
bool needsFormatting(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'&' || u == 0x9c || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}
} // namespace

void CaptionText::draw(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    if (text.isEmpty())
        return;
    const QFont& font = painter.font();
    const Qt::LayoutDirection direction = painter.layoutDirection();
    const int dpi = painter.device()->logicalDpiY();
    auto found = layouts_.begin();
    while (found != layouts_.end() &&
           !(found->rect == rect && found->flags == flags && found->direction == direction &&
             found->dpi == dpi && found->source == text && found->font == font))
        ++found;
    if (found == layouts_.end()) {
        if (layouts_.size() == kept)
            layouts_.pop_back();
        Layout layout;
        layout.source = text;
        layout.font = font;
        layout.rect = rect;
        layout.flags = flags;
        layout.direction = direction;
        layout.dpi = dpi;
        layOut(layout);
        layouts_.insert(layouts_.begin(), std::move(layout));
    } else if (found != layouts_.begin()) {
        std::rotate(layouts_.begin(), found, found + 1);
    }
    Layout& layout = layouts_.front();

    // The glyphs come out where drawText puts them as long as device pixels are whole
    // multiples of the widget's; at fractional scales the two round differently.
    const qreal ratio = painter.device()->devicePixelRatio();
    if (!layout.fast || !painter.worldTransform().isIdentity() ||
        !qFuzzyCompare(ratio, qreal(qRound(ratio)))) {
        painter.drawText(rect, flags, text);
        return;
    }
    if (layout.clip) {
        painter.save();
        painter.setClipRect(QRectF(rect), Qt::IntersectClip);
    }
    painter.drawStaticText(layout.at, layout.text);
    if (layout.clip)
        painter.restore();
}

void CaptionText::layOut(Layout& layout)
{
    layout.fast = (layout.flags & ~reproducedFlags) == 0 && layout.direction == Qt::LeftToRight &&
                  !layout.font.underline() && !layout.font.overline() && !layout.font.strikeOut() &&
                  !needsFormatting(layout.source);
    if (!layout.fast)
        return;

    // Measured the way drawText measures a single line: as wide as it likes, its first line
    // at the top, centred by its advance, clipped only when its ink leaves the rectangle.
    QTextOption option;
    option.setTextDirection(layout.direction);
    QTextLayout measured(layout.source, layout.font);
    measured.setTextOption(option);
    measured.beginLayout();
    QTextLine line = measured.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !measured.createLine().isValid();
    measured.endLayout();
    if (!oneLine) {
        layout.fast = false;
        return;
    }

    const QRect& rect = layout.rect;
    const qreal width = line.naturalTextWidth();
    const qreal height = line.ascent() + line.descent();
    qreal x = 0;
    qreal inkX = 0;
    qreal y = 0;
    if (layout.flags & Qt::AlignHCenter) {
        x = (rect.width() - line.horizontalAdvance()) / 2;
        inkX = (rect.width() - width) / 2;
    }
    if (layout.flags & Qt::AlignBottom)
        y = rect.height() - height;
    else if (layout.flags & Qt::AlignVCenter)
        y = (rect.height() - height) / 2;
    // drawText places the line at a whole 1/64 pixel, cut towards zero; QStaticText would
    // keep the finer fraction, and scaled up to device pixels that moves glyphs.
    auto inFixedPoint = [](qreal v) { return int(v * 64) / qreal(64); };
    layout.at = QPointF(inFixedPoint(rect.x() + x), inFixedPoint(rect.y() + y));
    layout.clip = !QRectF(rect).contains(QRectF(rect.x() + inkX, rect.y() + y, width, height));

    layout.text = QStaticText(layout.source);
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.setTextOption(option);
}

Label::Label(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fitToCaption();
    licht::installAccessibleInterfaces();
}

void Label::setCaption(const QString& caption)
{
    const bool changed = caption != caption_;
    caption_ = caption;
    fitToCaption();
    update();
    // The caption is the label's accessible name; a screen reader reads the new one out.
    if (changed) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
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
    painter.setPen(palette().color(QPalette::WindowText));
    text_.draw(painter, rect(), Qt::AlignLeft | Qt::AlignTop | textFlags, caption_);
}
