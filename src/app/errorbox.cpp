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
    // A box that belongs to the window opens over it, on the screen, and window managers keep
    // it there as the window's transient; without an owner it opens wherever they put new ones.
    QWidget* owner = over && over->isVisible() ? over->window() : nullptr;
    QMessageBox box(QMessageBox::Critical, errorBoxTitle(), errorBoxText(message),
                    QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    // A screen reader speaks an alert's description as it opens, else the texts that take no
    // focus: the box's text takes the focus on a click, and Orca from 51 on skips it.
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
