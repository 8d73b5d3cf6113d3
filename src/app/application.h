#pragma once

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <functional>

namespace licht {

// The application object: brings up the toolkit, owns the main window from its creation to
// program end, ends the program when the main window is closed, and puts every error that
// leaves an event handler of the window before the user in the error box.
class Application : public QApplication
{
    Q_OBJECT

public:
    // Exit statuses of the process.
    static constexpr int exitNormal = 0;
    // The toolkit could not come up: no display, no compositor, no platform plugin.
    static constexpr int exitNotStarted = 1;
    // The main window could not be made, and the error box said why.
    static constexpr int exitStartReported = 217;

    // Makes the main window, hidden, and ties what its handlers fail with to reportError().
    using WindowFactory = std::function<QWidget*()>;

    Application(int& argc, char** argv);

    // Called before the application object exists. On GNOME the toolkit loads GTK for its
    // platform theme, and GTK would put a second, empty "licht" on the accessibility bus;
    // NO_AT_BRIDGE keeps GTK's bridge off, unless the user has set it otherwise.
    static void keepGtkOffTheAccessibilityBus();

    // Shows the window the factory makes, runs the event loop and returns the exit status.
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

    const QIcon icon_;
    QPointer<QWidget> mainWindow_;
    bool terminated_ = false;
};

} // namespace licht
