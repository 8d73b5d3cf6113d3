#pragma once

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <functional>

namespace licht {

// The application object: brings up the toolkit, owns the main window from its creation to
// program end, ends the program when the main window is closed, and puts every error that
// leaves an event handler of the window before the user in the error box.
//
// Bringing up the toolkit fails when there is nothing to show the window on: no X display,
// no Wayland compositor, a platform plugin that cannot be loaded. Qt then ends with a fatal
// message, which would abort the process. While the toolkit comes up, each of its messages
// is passed on as it comes, and after a fatal one the program writes one line of its own,
// which says what it was asked to start on, and ends with exitNotStarted.
class Application : public QApplication
{
    Q_OBJECT

public:
    // Exit statuses of the process.
    static constexpr int exitNormal = 0;
    // The toolkit could not come up: there is nothing to show the window on.
    static constexpr int exitNotStarted = 1;
    // The main window could not be made, and the error box said why.
    static constexpr int exitStartReported = 217;

    // Makes the main window, hidden, and ties what its handlers fail with to reportError().
    using WindowFactory = std::function<QWidget*()>;

    Application(int& argc, char** argv);

    // Called before the application object exists. On GNOME the toolkit loads GTK for its
    // platform theme, and GTK puts a bridge of its own on the accessibility bus: a screen
    // reader would meet a second, empty "licht". GTK's bridge stays off where NO_AT_BRIDGE
    // is set (the toolkit's own does not read it), unless the user has said otherwise.
    static void keepGtkOffTheAccessibilityBus();

    // Creates the main window, shows it, runs the event loop and destroys the window when
    // the loop has ended. Returns the exit status.
    int run(const WindowFactory& createMainWindow);

    // The main window's close operation: ends the event loop at the end of the current
    // pass. The window stays as it is until the loop has ended.
    void terminate();

    // MAINICON, the application icon in all its sizes.
    static QIcon mainIcon();

public slots:
    // Reports an error in the error box. Returns when the user chooses OK; when the user
    // chooses Cancel the program ends here, with exit status 0.
    void reportError(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[noreturn]] void endNow();

    // MAINICON, loaded as the application starts and made the application-wide window icon
    // as the main window first shows (eventFilter()).
    const QIcon icon_;
    QPointer<QWidget> mainWindow_;
    bool terminated_ = false;
};

} // namespace licht
