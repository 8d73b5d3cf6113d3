#pragma once

#include <QString>
#include <QWidget>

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
};
