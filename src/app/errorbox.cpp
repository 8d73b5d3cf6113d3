#include "errorbox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace licht {

QString errorBoxText(const QString& message)
{
    QString text = message;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Cancel to kill the program.");
}

QString errorBoxTitle()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Error") : name;
}

bool showErrorBox(const QString& message, QWidget* over)
{
    // A box that belongs to the window is placed over it by the toolkit, which keeps it on
    // the screen, and window managers keep it there as the window's transient. Without an
    // owner it would belong to the toolkit's hidden leader window and open wherever the
    // window manager puts new windows.
    QWidget* owner = over && over->isVisible() ? over->window() : nullptr;
    QMessageBox box(QMessageBox::Critical, errorBoxTitle(), errorBoxText(message),
                    QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    // What a screen reader says of an alert when it opens is its description, or without one
    // the texts in it that take no focus. The box's text can be selected with the mouse and
    // so takes the focus on a click: Orca from 51 on skips it and would speak the title and
    // the buttons alone. As the description every screen reader speaks the message.
    box.setAccessibleDescription(box.text());
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace licht
