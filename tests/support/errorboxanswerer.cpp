#include "errorboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <utility>

namespace fixture {
namespace {

// Keys go to the active window, which a box becomes a moment after it shows; within reason
// it is waited for (2 s at the default interval).
constexpr int activationPolls = 400;

bool isKey(Answer answer)
{
    return answer == Answer::Enter || answer == Answer::AltO || answer == Answer::Escape;
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    qFatal("The error box has no %s button", qPrintable(text));
}

// A left click as the mouse gives it, sent to the button itself: QTest's own clicks would
// move its clock and its record of held buttons, which the window tests rely on while the
// box is up.
void click(QAbstractButton* button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

void give(QMessageBox* box, Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        click(buttonNamed(box, QStringLiteral("&OK")));
        break;
    case Answer::Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
    case Answer::AltO:
        QTest::keyClick(box, Qt::Key_O, Qt::AltModifier);
        break;
    case Answer::Cancel:
        click(buttonNamed(box, QStringLiteral("Cancel")));
        break;
    case Answer::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case Answer::Close:
        box->close();
        break;
    case Answer::None:
        break;
    }
}

} // namespace

ErrorBoxAnswerer::ErrorBoxAnswerer(QList<Answer> answers, int intervalMs)
    : answers_(std::move(answers))
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &ErrorBoxAnswerer::poll);
    timer_.start();
}

QStringList ErrorBoxAnswerer::take()
{
    return std::exchange(texts, {});
}

void ErrorBoxAnswerer::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->objectName() != QLatin1String("ErrorBox") || !box->isVisible() ||
        box == lastAnswered_)
        return;
    if (answers_.isEmpty() && !then_)
        qFatal("An error box more than expected: %s", qPrintable(box->text()));
    const Answer answer = answers_.isEmpty() ? *then_ : answers_.first();
    if (isKey(answer) && !box->isActiveWindow() && ++waited_ < activationPolls)
        return;
    waited_ = 0;
    lastAnswered_ = box;
    if (!answers_.isEmpty())
        answers_.removeFirst();
    texts << box->text();
    ++answered_;
    if (whileOpen)
        whileOpen(box);
    give(box, answer);
}

} // namespace fixture
