#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

// The round lamp: a disc in the brush colour inside a 5-pixel black ring that touches all
// four sides of the box. Only the brush colour ever changes.
class Shape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)

public:
    static constexpr int penWidth = 5;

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
