#include "tests/support/errorboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace fixture {

ErrorBoxAnswerer::ErrorBoxAnswerer(int intervalMs)
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &ErrorBoxAnswerer::answer);
    timer_.start();
}

QStringList ErrorBoxAnswerer::take()
{
    return std::exchange(texts, {});
}

void ErrorBoxAnswerer::answer()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->objectName() != QLatin1String("ErrorBox") || !box->isVisible())
        return;
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QLatin1String("&OK"))
            ok = button;
    }
    if (!ok)
        qFatal("The error box has no OK button");
    texts << box->text();
    ++answered_;
    if (whileOpen)
        whileOpen();
    ok->click();
}

} // namespace fixture
