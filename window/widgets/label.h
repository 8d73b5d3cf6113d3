#pragma once

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

class QPainter;

// One line of text drawn exactly as QPainter::drawText(rect, flags, text) draws it, but laid
// out only once for each text, font, rectangle, flags and direction: a repaint then just
// places the glyphs it already has. A status text changes back and forth among a few
// captions, so the last few layouts are kept. Texts that need the general text formatting
// (accelerator marks, tabs, line breaks, right-to-left, unusual flags) and fractional
// scales are passed on to drawText as they are.
class CaptionText
{
public:
    void draw(QPainter& painter, const QRect& rect, int flags, const QString& text);

private:
    struct Layout
    {
        // What it was made for.
        QString source;
        QFont font;
        QRect rect;
        int flags = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int dpi = 0;

        bool fast = false; // drawn from text rather than by drawText
        bool clip = false; // drawText would clip the text to the rectangle
        QPointF at;        // where text's top-left corner goes
        QStaticText text;
    };

    static void layOut(Layout& layout);

    static constexpr std::size_t kept = 4;
    std::vector<Layout> layouts_; // the most recently drawn first
};

// A status text without a background of its own. It sizes itself to its caption, one pixel
// wider and higher than the measured text, and keeps its top-left corner; empty, it is 1 x 1.
class Label : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit Label(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToCaption();

    QString caption_;
    CaptionText text_;
};
