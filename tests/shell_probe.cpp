// Runs the application shell the way main() does, with a scripted user: it performs one
// scenario's actions, answers every error box as told and prints what it saw, so a test
// can check the box and the real exit status of the process.
#include "application.h"
#include "tflicht.h"

#include "errorboxanswerer.h"
#include "surroundings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Answers each error box in turn with the next of the given answers, after printing its
// title, text and whether a main window stood behind it. A box beyond them ends the probe.
void answerBoxes(QList<fixture::Answer> answers)
{
    auto* answerer = new fixture::ErrorBoxAnswerer(std::move(answers), 10);
    answerer->setParent(qApp);
    answerer->setThen(std::nullopt);
    answerer->whileOpen = [](QMessageBox* box) {
        say(QStringLiteral("box title: %1").arg(box->windowTitle()));
        say(QStringLiteral("box text: %1").arg(QString(box->text()).replace('\n', '|')));
        say(QStringLiteral("box behind: %1").arg(FLicht ? "window" : "none"));
    };
}

// The answer a scenario names: "enter", "escape" or "close".
fixture::Answer answerNamed(const QString& name)
{
    if (name == QLatin1String("enter"))
        return fixture::Answer::Enter;
    if (name == QLatin1String("escape"))
        return fixture::Answer::Escape;
    return fixture::Answer::Close;
}

// Says "box open" once an error box is up and leaves it open, for a scenario that ends the
// program from outside while the box is shown.
void sayWhenBoxOpens()
{
    auto* watcher = new fixture::ErrorBoxAnswerer({}, 10);
    watcher->setParent(qApp);
    watcher->setThen(fixture::Answer::None);
    watcher->whileOpen = [](QMessageBox*) { say(QStringLiteral("box open")); };
}

// Answers each line on stdin with "pong", from the event loop: an answer tells the test that
// the program still runs its loop after whatever the test did before it asked.
void answerPings()
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        char bytes[64];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            notifier->setEnabled(false);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n')
                say(QStringLiteral("pong"));
        }
    });
}

// A handler that does not return: the loop does not run until stdin ends, or a minute has
// passed, so that a probe left behind still ends by itself.
void hang()
{
    const QDeadlineTimer deadline(60000);
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    while (!deadline.hasExpired() && ::poll(&in, 1, int(deadline.remainingTime())) != 1) {
    }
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
    licht::Application::keepGtkOffTheAccessibilityBus();
    licht::Application app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Wired to the shell as the program's main() wires it.
    licht::Application::WindowFactory factory = [&app]() -> QWidget* {
        TFLicht* window = createFLicht();
        QObject::connect(window, &TFLicht::handlerFailed, &app, &licht::Application::reportError,
                         Qt::DirectConnection);
        return window;
    };

    if (scenario.startsWith(QLatin1String("fail-"))) {
        // The window's layout cannot be read: without the picture built into the program its
        // construction fails partway, once FLicht is set and the first controls are made.
        Q_CLEANUP_RESOURCE(initial);
        answerBoxes({answerNamed(scenario.mid(5))});
    } else if (scenario == QLatin1String("wait-at-failed-start")) {
        factory = []() -> QWidget* { throw std::runtime_error("Layout kaputt"); };
        sayWhenBoxOpens();
    } else if (scenario == QLatin1String("wait")) {
        answerPings();
        afterStart([](TFLicht*) {});
    } else if (scenario == QLatin1String("hang")) {
        afterStart([](TFLicht*) {
            say(QStringLiteral("hanging"));
            hang();
        });
    } else if (scenario == QLatin1String("wait-at-load-error")) {
        sayWhenBoxOpens();
        afterStart([](TFLicht* w) {
            QTest::mouseClick(w->BtAn, Qt::LeftButton);
            say(QStringLiteral("went on"));
        });
    } else if (scenario == QLatin1String("environment")) {
        // What GTK, loaded with a platform theme, would read once the window is up.
        afterStart([](TFLicht* w) {
            say(qEnvironmentVariableIsSet("NO_AT_BRIDGE")
                    ? QStringLiteral("NO_AT_BRIDGE=%1").arg(qEnvironmentVariable("NO_AT_BRIDGE"))
                    : QStringLiteral("NO_AT_BRIDGE unset"));
            w->close();
        });
    } else if (scenario == QLatin1String("close")) {
        afterStart([](TFLicht* w) { w->close(); });
    } else if (scenario == QLatin1String("ende")) {
        afterStart([](TFLicht* w) { QTest::mouseClick(w->BtEnde, Qt::LeftButton); });
    } else if (scenario.startsWith(QLatin1String("load-error-"))) {
        // No pictures here: switching the lamp on fails; after OK the program goes on.
        answerBoxes({answerNamed(scenario.mid(11))});
        afterStart([](TFLicht* w) {
            QTest::mouseClick(w->BtAn, Qt::LeftButton);
            say(QStringLiteral("went on: window %1, flag %2")
                    .arg(w->color().name(), w->ISLICHT ? "on" : "off"));
            QTest::mouseClick(w->BtEnde, Qt::LeftButton);
        });
    } else if (scenario == QLatin1String("error-while-ending")) {
        // An error raised once the program is ending is not put before the user.
        answerBoxes({fixture::Answer::Escape});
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
