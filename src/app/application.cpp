#include "application.h"

#include "errorbox.h"
#include "stopsignals.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace licht {
namespace {

// The value of the toolkit's option -name (or --name) on the command line; where it is given
// more than once, the last one counts, as for the toolkit.
const char* optionValue(int argc, char** argv, const char* name)
{
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--", 2) == 0)
            ++argument;
        if (std::strcmp(argument, name) == 0)
            value = argv[++i];
    }
    return value;
}

// One thing the program was told about where to start: a command-line option of the
// toolkit's, which wins, or else an environment variable. Empty where neither is given.
struct Setting
{
    QByteArray value;
    QByteArray shown; // "-display :5" or "DISPLAY=:5"
};

Setting setting(int argc, char** argv, const char* option, const char* variable)
{
    if (option) {
        if (const char* value = optionValue(argc, argv, option))
            return {value, QByteArray(option) + ' ' + value};
    }
    const QByteArray value = qgetenv(variable);
    if (value.isEmpty())
        return {};
    return {value, QByteArray(variable) + '=' + value};
}

// The program's own line for a start that failed, from what it was told only: why the
// toolkit gave up, it has said itself just before.
QByteArray notStartedLine(int argc, char** argv)
{
    const Setting platform = setting(argc, argv, "-platform", "QT_QPA_PLATFORM");
    const Setting x11 = setting(argc, argv, "-display", "DISPLAY");
    const Setting wayland = setting(argc, argv, nullptr, "WAYLAND_DISPLAY");
    QByteArrayList said;
    for (const Setting* s : {&platform, &x11, &wayland}) {
        if (!s->shown.isEmpty())
            said << s->shown;
    }
    const bool noDisplay = x11.value.isEmpty() && wayland.value.isEmpty();
    if (noDisplay)
        said << "DISPLAY and WAYLAND_DISPLAY are not set";
    QByteArray line = "licht: ";
    if (!platform.value.isEmpty())
        line += "cannot start on the platform \"" + platform.value + '"';
    else if (noDisplay)
        line += "no display to show the window on";
    else
        line += "cannot start on the display";
    return line + " (" + said.join(", ") + ")\n";
}

// Set before the toolkit is brought up and only read while it comes up, also from a thread
// of the toolkit's own.
QtMessageHandler passOnTo = nullptr;
QByteArray startFailureLine;

// The toolkit's messages pass on as they come; after a fatal one, the program's own line.
void startHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    passOnTo(type, context, text);
    if (type != QtFatalMsg)
        return;
    std::fputs(startFailureLine.constData(), stderr);
    std::fflush(nullptr);
    // The toolkit would abort now, which is a crash to the desktop; a program without a
    // display to start on has failed in an ordinary way.
    std::_Exit(Application::exitNotStarted);
}

// Runs before the toolkit reads the arguments, which takes its own options out of them.
int& watchStart(int& argc, char** argv)
{
    startFailureLine = notStartedLine(argc, argv);
    passOnTo = qInstallMessageHandler(startHandler);
    return argc;
}

void endStartWatch()
{
    qInstallMessageHandler(passOnTo);
}

} // namespace

QIcon Application::mainIcon()
{
    QIcon icon;
    // The rows iconrows.cpp made, in the X11 window icon's own form, handed over unconverted.
    for (int size : {256, 128, 64, 48, 32, 16}) {
        const QResource data(QStringLiteral(":/MAINICON/%1.rgba").arg(size));
        if (data.size() != qint64(size) * size * 4)
            continue;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        const QImage image(data.data(), size, size, size * 4, QImage::Format_ARGB32);
#else
        // The pixels are stored little-endian, blue first.
        const QImage image =
            QImage(data.data(), size, size, size * 4, QImage::Format_RGBA8888).rgbSwapped();
#endif
        icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    }
    return icon;
}

void Application::keepGtkOffTheAccessibilityBus()
{
    if (!qEnvironmentVariableIsSet("NO_AT_BRIDGE"))
        qputenv("NO_AT_BRIDGE", QByteArrayLiteral("1"));
}

Application::Application(int& argc, char** argv)
    : QApplication(watchStart(argc, argv), argv), icon_(mainIcon())
{
    endStartWatch();
    // The menu entry's id: on Wayland it is the window's app id, by which docks and task
    // switchers find the entry and its icon.
    setDesktopFileName(QStringLiteral(LICHT_APP_ID));
}

int Application::run(const WindowFactory& createMainWindow)
{
    // Asked to stop (a session that logs out, kill, Ctrl+C), the program closes its window as
    // the user would and ends with exitNormal; before there is a window, it ends the loop that
    // runs, which leaves an error box as Cancel does.
    const StopSignals stopSignals([this] {
        if (mainWindow_)
            mainWindow_->close();
        else
            exit(exitNormal);
    });
    terminated_ = false;
    try {
        mainWindow_ = createMainWindow();
    } catch (const std::exception& error) {
        // The window was never shown; the user only gets to acknowledge the failure.
        setWindowIcon(icon_);
        reportError(QString::fromUtf8(error.what()));
        return exitStartReported;
    }

    mainWindow_->installEventFilter(this);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    // Where the toolkit ends the loop itself, its status is the program's: Qt 6.11 leaves it
    // with 1 when the connection to the X server breaks, where earlier Qts end the process
    // with 1 on the spot.
    const int status = exec();

    delete mainWindow_;
    return status == 0 ? exitNormal : status;
}

void Application::terminate()
{
    terminated_ = true;
    // exit() rather than quit(): quit() would first try to close every window, and closing
    // the main window is what brought us here.
    exit(exitNormal);
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    // The icon becomes every window's as the main window first shows, before it maps: set
    // earlier, it would be handed to the window system twice (bench/ANALYSIS.md).
    if (watched == mainWindow_ && event->type() == QEvent::Show && windowIcon().isNull())
        setWindowIcon(icon_);
    // The close box and BtEndeClick both ask the main window to close. The toolkit is
    // refused, so that it neither hides nor destroys the window; the close ends the program
    // instead, and the window is destroyed once the loop has ended.
    if (watched == mainWindow_ && event->type() == QEvent::Close) {
        event->ignore();
        terminate();
        return true;
    }
    return QApplication::eventFilter(watched, event);
}

void Application::reportError(const QString& message)
{
    // A control that still holds the mouse would keep it while the box is open.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (terminated_)
        return;
    if (!showErrorBox(message, mainWindow_))
        endNow();
}

void Application::endNow()
{
    delete mainWindow_;
    std::fflush(nullptr);
    // Nothing of the failed handler may run on, so the process ends right here.
    std::_Exit(exitNormal);
}

} // namespace licht
