// Runs the application shell the way main() does, with a scripted user: it performs one
// scenario's actions, answers every error box as told and prints what it saw, so a test
// can check the box and the real exit status of the process.
#include "app/application.h"
#include "app/startguard.h"
#include "window/tflicht.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Answers each error box in turn with the next of the given keys ("enter", "escape",
// "close"), after printing its title, text and whether a main window stood behind it.
void answerBoxes(QStringList answers)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, answers]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answers.isEmpty())
            return;
        say(QStringLiteral("box title: %1").arg(box->windowTitle()));
        say(QStringLiteral("box text: %1").arg(QString(box->text()).replace('\n', '|')));
        say(QStringLiteral("box behind: %1").arg(FLicht ? "window" : "none"));
        const QString answer = answers.takeFirst();
        if (answer == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        if (answers.isEmpty())
            timer->stop();
    });
    timer->start(10);
}

// Says "box open" once an error box is up and leaves it open, for a scenario that ends the
// program from outside while the box is shown.
void sayWhenBoxOpens()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return;
        say(QStringLiteral("box open"));
        timer->stop();
    });
    timer->start(10);
}

void afterStart(std::function<void(TFLicht*)> action)
{
    QTimer::singleShot(0, [action] {
        say(QStringLiteral("shown: %1").arg(FLicht && FLicht->isVisible() ? "yes" : "no"));
        action(FLicht);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    licht::StartGuard guard;
    licht::Application app(argc, argv);
    guard.release();
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    licht::Application::WindowFactory factory = createFLicht;

    if (scenario.startsWith(QLatin1String("fail-"))) {
        factory = []() -> QWidget* { throw std::runtime_error("Layout kaputt"); };
        answerBoxes({scenario.mid(5)});
    } else if (scenario == QLatin1String("wait-at-failed-start")) {
        factory = []() -> QWidget* { throw std::runtime_error("Layout kaputt"); };
        sayWhenBoxOpens();
    } else if (scenario == QLatin1String("wait")) {
        afterStart([](TFLicht*) {});
    } else if (scenario == QLatin1String("wait-at-load-error")) {
        sayWhenBoxOpens();
        afterStart([](TFLicht* w) {
            QTest::mouseClick(w->BtAn, Qt::LeftButton);
            say(QStringLiteral("went on"));
        });
    } else if (scenario == QLatin1String("close")) {
        afterStart([](TFLicht* w) { w->close(); });
    } else if (scenario == QLatin1String("ende")) {
        afterStart([](TFLicht* w) { QTest::mouseClick(w->BtEnde, Qt::LeftButton); });
    } else if (scenario.startsWith(QLatin1String("load-error-"))) {
        // No pictures here: switching the lamp on fails; after OK the program goes on.
        answerBoxes({scenario.mid(11)});
        afterStart([](TFLicht* w) {
            QTest::mouseClick(w->BtAn, Qt::LeftButton);
            say(QStringLiteral("went on: window %1, flag %2")
                    .arg(w->palette().color(QPalette::Window).name(), w->ISLICHT ? "on" : "off"));
            QTest::mouseClick(w->BtEnde, Qt::LeftButton);
        });
    } else if (scenario == QLatin1String("error-while-ending")) {
        // An error raised once the program is ending is not put before the user.
        answerBoxes({QStringLiteral("escape")});
        afterStart([](TFLicht* w) {
            QTest::mouseClick(w->BtEnde, Qt::LeftButton);
            QTest::mouseClick(w->BtAn, Qt::LeftButton);
            say(QStringLiteral("no box"));
        });
    } else {
        say(QStringLiteral("unknown scenario"));
        return 2;
    }
    const int status = app.run(factory);
    say(QStringLiteral("FLicht after run: %1").arg(FLicht ? "set" : "cleared"));
    return status;
}
