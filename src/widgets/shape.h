#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

// The round lamp: a disc in the brush colour inside a 5-pixel black ring that touches all
// four sides of the box. Only the brush colour ever changes. What a colour means is the
// owner's business, and so is telling a screen reader (the accessible name and description).
class Shape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)

public:
    static constexpr int ringWidth = 5; // the black ring around the fill

    explicit Shape(QWidget* parent = nullptr);

    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& drawnLamp();

    QColor brushColor_{Qt::white};
    QHash<QRgb, QImage> drawn_; // the lamp as drawn, by fill colour
};
