#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

// The round lamp: a disc in the brush colour inside a 5-pixel black ring that touches all
// four sides of the box. Only the brush colour ever changes. What a colour means is the
// owner's business: it tells the lamp the name of its state, which a screen reader reads as
// the lamp's description.
class Shape : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)
    Q_PROPERTY(QString stateName READ stateName WRITE setStateName)

public:
    static constexpr int ringWidth = 5; // the black ring around the fill

    explicit Shape(QWidget* parent = nullptr);

    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& color);

    QString stateName() const { return stateName_; }
    void setStateName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& drawnLamp();

    QColor brushColor_{Qt::white};
    QString stateName_;
    QHash<QRgb, QImage> drawn_; // the lamp as drawn, by fill colour
};
