#pragma once

#include "panel.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

// A status text without a background of its own. It sizes itself to its caption, one pixel
// wider and higher than the measured text, and keeps its top-left corner; empty, it is 1 x 1.
// The text is drawn in its text colour, or in the theme's where it has none.
// To a screen reader it is a status, labelled by the panel beside it that labelledBy gives.
class Label : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    // Invalid: none of its own.
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    explicit Label(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // The panel beside it (same parent) that says what the text is about; none by default.
    Panel* labelledBy() const { return labelledBy_; }
    void setLabelledBy(Panel* panel) { labelledBy_ = panel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToCaption();

    QString caption_;
    QPointer<Panel> labelledBy_;
    QColor textColor_;
};
