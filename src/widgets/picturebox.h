#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

// The picture area: shows its picture unscaled from its top-left corner, clipped to its
// own rectangle; what the picture leaves free shows the window's colour. A left
// double-click anywhere in the rectangle is reported.
class PictureBox : public QWidget
{
    Q_OBJECT
    // A picture built into the program (a resource path), decoded when the layout sets it.
    Q_PROPERTY(QString builtInPicture READ builtInPicture WRITE setBuiltInPicture)

public:
    // Two presses closer than this, in either direction, may form a double-click.
    static constexpr int doubleClickDistance = 3;

    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);

    // Reads and decodes a picture file and shows it. On failure the error propagates and
    // the shown picture stays.
    void LoadFromFile(const QString& fileName);

    QString builtInPicture() const { return builtInPicture_; }
    void setBuiltInPicture(const QString& resourcePath);

    // Whether anything listens to the double-clicks, so that offering one to a screen
    // reader's user makes sense.
    bool reportsDoubleClicks() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QString builtInPicture_;
    // The run of quick left presses on the same spot so far; the second one is the
    // double-click, a third is not another.
    int clicks_ = 0;
    quint64 lastPressTime_ = 0;
    QPoint lastPressPos_;
};
