#pragma once

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Licht's form names its own controls; the plain form builds the same form from stock
// widgets. Each stand-in is the stock widget with the one setter the form calls mapped to
// what the stock widget offers, and nothing else: no events of its own, no handlers.
namespace plainform {

// The picture: a label showing the built-in picture.
class PictureBox : public QLabel
{
public:
    using QLabel::QLabel;
    void setBuiltInPicture(const QString& path) { setPixmap(QPixmap(path)); }
};

// A panel: a raised frame with its caption centred in it.
class Panel : public QLabel
{
public:
    explicit Panel(QWidget* parent = nullptr) : QLabel(parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAlignment(Qt::AlignCenter);
    }
    void setCaption(const QString& caption) { setText(caption); }
};

// A status text: a label, named by the panel it belongs to only for assistive tools.
class Label : public QLabel
{
public:
    using QLabel::QLabel;
    void setLabelledBy(const QString&) {}
};

} // namespace plainform

// The lamp is a plain widget, the buttons stock push buttons.
using Shape = QWidget;
using Button = QPushButton;
using plainform::Label;
using plainform::Panel;
using plainform::PictureBox;
