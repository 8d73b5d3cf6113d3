// The application shell as a process: exit statuses, the error box as the user meets it,
// the end on a stop signal, and a start without a display to show the window on.
#include "startguard.h"

#include "expected.h"
#include "surroundings.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>
#include <vector>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

Q_DECLARE_METATYPE(std::vector<licht::ToolkitMessage>)

namespace {

// Where the toolkit's platform plugins live, and whether Qt's Wayland plugin is among them.
QString platformPluginDir()
{
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
}

bool haveWaylandPlugin()
{
    return QFile::exists(platformPluginDir() + QStringLiteral("/libqwayland-generic.so"));
}

// An X display number with no server behind it.
QString unusedDisplay()
{
    for (int n = 97; n < 1000; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

// The environment a user's start leaves: no display of any kind, Qt's defaults, its own
// message format, and error texts in English.
QProcessEnvironment bareEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "XDG_SESSION_TYPE",
                             "QT_MESSAGE_PATTERN", "QT_LOGGING_RULES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

void applySettings(QProcessEnvironment& env, const QStringList& settings)
{
    for (const QString& setting : settings) {
        const qsizetype eq = setting.indexOf(QLatin1Char('='));
        env.insert(setting.left(eq), setting.mid(eq + 1));
    }
}

licht::ToolkitMessage said(QtMsgType type, const char* category, const QString& text)
{
    return {type, category ? QString::fromLatin1(category) : QString(), text};
}

// Reads the probe's output into `output` until it holds the line `line` `times` times; false
// where the probe ends or a minute passes first.
bool readUntil(QProcess& probe, QByteArray& output, const QString& line, int times = 1)
{
    const QByteArray wanted = line.toUtf8() + '\n';
    const QDeadlineTimer deadline(60000);
    while (output.count(wanted) < times) {
        if (deadline.hasExpired() || probe.state() != QProcess::Running)
            return false;
        probe.waitForReadyRead(100);
        output += probe.readAllStandardOutput();
    }
    return true;
}

// Whether a signal sent to the process still waits to be taken by one of its threads.
bool signalPending(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if ((line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) &&
            (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signal - 1))))
            return true;
    }
    return false;
}

// Sends the signal and waits until the process has taken it: caught, its handler has been
// entered; ignored, it was dropped at once. False where it was not taken within a minute.
bool deliver(qint64 pid, int signal)
{
    if (::kill(pid_t(pid), signal) != 0)
        return false;
    const QDeadlineTimer deadline(60000);
    while (signalPending(pid, signal)) {
        if (deadline.hasExpired())
            return false;
        ::usleep(1000);
    }
    return true;
}

const QString failedToStart = QStringLiteral(
    "This application failed to start because no Qt platform plugin could be initialized. "
    "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
    "xcb, wayland.\n");

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
    void startFailure_data();
    void startFailure();
    void startFailureCause_data();
    void startFailureCause();
    void heldMessagesPassOnUnchanged();
    void stopSignal_data();
    void stopSignal();
    void secondStopSignal_data();
    void secondStopSignal();
    void interruptIgnoredByTheParent();
    void gtkBridgeSetting_data();
    void gtkBridgeSetting();

private:
    QTemporaryDir emptyDir_;   // a working directory without pictures
    QTemporaryDir runtimeDir_; // XDG_RUNTIME_DIR without a compositor in it
};

void TestShell::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QStringList>("unexpectedLines");

    // The probe prints the box's text on one line, a | for each line break.
    const auto boxLine = [](const QString& firstLine) {
        return "box text: " + expected::errorBox(firstLine).replace('\n', '|');
    };
    const QString failBox = boxLine(expected::jpegError() + '.');
    QTest::newRow("failed start, OK")
        << QStringList{"fail-enter"} << 217
        << QStringList{"box title: shell_probe", failBox, "box behind: none",
                       "FLicht after run: cleared"}
        << QStringList{"shown: yes"};
    QTest::newRow("failed start, Cancel") << QStringList{"fail-escape"} << 0 << QStringList{failBox}
                                          << QStringList{"FLicht after run: cleared", "shown: yes"};
    QTest::newRow("failed start, box closed")
        << QStringList{"fail-close"} << 0 << QStringList{failBox}
        << QStringList{"FLicht after run: cleared"};
    QTest::newRow("close box") << QStringList{"close"} << 0
                               << QStringList{"shown: yes", "FLicht after run: cleared"}
                               << QStringList{};
    QTest::newRow("Ende") << QStringList{"ende"} << 0
                          << QStringList{"shown: yes", "FLicht after run: cleared"}
                          << QStringList{};
    QTest::newRow("unknown arguments change nothing")
        << QStringList{"ende", "--frobnicate", "x", "-unknown"} << 0
        << QStringList{"shown: yes", "FLicht after run: cleared"} << QStringList{};
    const QString loadBox = boxLine(expected::openError(expected::picture::yellowLake) + '.');
    const QString wentOnYellow =
        "went on: window " + expected::hex(expected::colour::yellow) + ", flag on";
    QTest::newRow("load error, OK goes on")
        << QStringList{"load-error-enter"} << 0
        << QStringList{loadBox, "box behind: window", wentOnYellow, "FLicht after run: cleared"}
        << QStringList{};
    QTest::newRow("load error, Cancel ends at once")
        << QStringList{"load-error-escape"} << 0 << QStringList{loadBox}
        << QStringList{wentOnYellow, "FLicht after run: cleared"};
    QTest::newRow("error while ending shows no box")
        << QStringList{"error-while-ending"} << 0
        << QStringList{"no box", "FLicht after run: cleared"}
        << QStringList{"box title: shell_probe"};
}

void TestShell::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, expectedLines);
    QFETCH(QStringList, unexpectedLines);

    QProcess probe;
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), arguments);
    QVERIFY2(probe.waitForFinished(60000), "the probe hung");
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    for (const QString& line : expectedLines)
        QVERIFY2(lines.contains(line),
                 qPrintable("missing: " + line + "\ngot:\n" + lines.join('\n')));
    for (const QString& line : unexpectedLines)
        QVERIFY2(!lines.contains(line), qPrintable("unexpected: " + line));
}

void TestShell::startFailure_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("waylandPluginRemoved");
    QTest::addColumn<bool>("needsWaylandPlugin");
    QTest::addColumn<QString>("line"); // a pattern; %RUNTIME% stands for XDG_RUNTIME_DIR

    const QString display = unusedDisplay();
    QTest::newRow("no DISPLAY") << QStringList{} << false << false
                                << QStringLiteral("licht: cannot open the X display \\(DISPLAY is "
                                                  "not set\\)");
    QTest::newRow("a display that is not there")
        << QStringList{"DISPLAY=" + display} << false << false
        << QStringLiteral("licht: cannot open the X display \\(DISPLAY=%1\\)").arg(display);
    // Qt's own words follow the plugin's name, and the plugins there are are listed.
    QTest::newRow("a platform that does not exist")
        << QStringList{"QT_QPA_PLATFORM=nosuchplatform"} << false << false
        << QStringLiteral("licht: cannot load the Qt platform plugin \"nosuchplatform\": Could not "
                          "find the Qt platform plugin \"nosuchplatform\" in \"\" \\(available: "
                          "(.*, )?xcb(, .*)?\\)");
    QTest::newRow("Wayland asked for without Qt's Wayland plugin")
        << QStringList{"QT_QPA_PLATFORM=wayland"} << true << false
        << QStringLiteral(
               "licht: cannot load the Qt platform plugin \"wayland\": Could not find the "
               "Qt platform plugin \"wayland\" in \"\" \\(available: xcb\\)");
    QTest::newRow("Wayland asked for without a compositor")
        << QStringList{"QT_QPA_PLATFORM=wayland"} << false << true
        << QStringLiteral("licht: cannot connect to a Wayland compositor at %RUNTIME%/wayland-0 "
                          "\\(WAYLAND_DISPLAY is not set\\)");
    QTest::newRow("Wayland asked for, its compositor not there")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=licht-none"} << false << true
        << QStringLiteral("licht: cannot connect to a Wayland compositor at %RUNTIME%/licht-none "
                          "\\(WAYLAND_DISPLAY=licht-none\\)");
    // A Wayland session makes Qt try Wayland first and X11 after it: both causes are named.
    QTest::newRow("Wayland session, then X11, neither there")
        << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=" + display} << false << true
        << QStringLiteral("licht: cannot connect to a Wayland compositor at %RUNTIME%/wayland-0 "
                          "\\(WAYLAND_DISPLAY is not set\\); cannot open the X display "
                          "\\(DISPLAY=%1\\)")
               .arg(display);
}

void TestShell::startFailure()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, waylandPluginRemoved);
    QFETCH(bool, needsWaylandPlugin);
    QFETCH(QString, line);
    if (needsWaylandPlugin && !haveWaylandPlugin())
        QSKIP("Qt's Wayland plugin (qt6-wayland) is not installed");
    QVERIFY(runtimeDir_.isValid());
    QVERIFY(!QFile::exists(runtimeDir_.filePath(QStringLiteral("wayland-0"))));

    QString program = QStringLiteral(LICHT_PROGRAM);
    QTemporaryDir install;
    if (waylandPluginRemoved) {
        // An installation whose plugin folder holds the X11 plugin only, as on a system
        // without qt6-wayland: a copy of the program with a qt.conf beside it.
        QVERIFY(install.isValid());
        const QDir root(install.path());
        QVERIFY(root.mkpath(QStringLiteral("plugins/platforms")));
        QVERIFY(QFile::link(platformPluginDir() + QStringLiteral("/libqxcb.so"),
                            root.filePath(QStringLiteral("plugins/platforms/libqxcb.so"))));
        program = root.filePath(QStringLiteral("licht"));
        QVERIFY(QFile::copy(QStringLiteral(LICHT_PROGRAM), program));
        QFile conf(root.filePath(QStringLiteral("qt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPrefix=" + QFile::encodeName(install.path()) + "\nPlugins=plugins\n");
    }

    QProcessEnvironment env = bareEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    applySettings(env, settings);
    QProcess licht;
    licht.setProcessEnvironment(env);
    licht.setWorkingDirectory(emptyDir_.path());
    licht.start(program, {});
    QVERIFY2(licht.waitForFinished(60000), "licht did not end");

    const QString errors = QString::fromLocal8Bit(licht.readAllStandardError());
    QCOMPARE(licht.exitStatus(), QProcess::NormalExit);
    QCOMPARE(licht.exitCode(), 1);
    QVERIFY2(errors.endsWith(QLatin1Char('\n')) && errors.count(QLatin1Char('\n')) == 1,
             qPrintable("not one line: " + errors));
    const QString pattern =
        line.replace(QStringLiteral("%RUNTIME%"),
                     QRegularExpression::escape(QDir(runtimeDir_.path()).absolutePath()));
    const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(expected.match(errors.chopped(1)).hasMatch(), qPrintable("got: " + errors));
    QCOMPARE(licht.readAllStandardOutput(), QByteArray());
}

// How the cause is read from what Qt says, also where a real failure of that kind cannot be
// set up here.
void TestShell::startFailureCause_data()
{
    QTest::addColumn<std::vector<licht::ToolkitMessage>>("messages");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("cause");

    const auto fatal = said(QtFatalMsg, "default", failedToStart);
    const auto loadFailed = [](const char* plugin) {
        return said(QtInfoMsg, "qt.qpa.plugin",
                    QStringLiteral("Could not load the Qt platform plugin \"%1\" in \"\" even "
                                   "though it was found.")
                        .arg(QLatin1String(plugin)));
    };
    const auto noXServer = [](const char* name) {
        return said(QtWarningMsg, "qt.qpa.xcb",
                    QStringLiteral("could not connect to display %1").arg(QLatin1String(name)));
    };
    const auto noCompositor = said(
        QtCriticalMsg, nullptr, QStringLiteral("Failed to create wl_display (Connection refused)"));

    QTest::newRow("a display named on the command line")
        << std::vector{noXServer(":8"), loadFailed("xcb"), fatal} << QStringList{"DISPLAY=:0"}
        << QStringLiteral("cannot open the X display :8");
    QTest::newRow("no DISPLAY, whatever the X11 plugin says")
        << std::vector{said(QtWarningMsg, "qt.qpa.xcb", QStringLiteral("something new")),
                       loadFailed("xcb"), fatal}
        << QStringList{} << QStringLiteral("cannot open the X display (DISPLAY is not set)");
    QTest::newRow("the X11 plugin fails for a reason of its own")
        << std::vector{said(QtWarningMsg, "qt.qpa.plugin",
                            QStringLiteral("xcb-cursor0 or libxcb-cursor0 is needed to load the "
                                           "Qt xcb platform plugin.")),
                       loadFailed("xcb"), fatal}
        << QStringList{"DISPLAY=:0"}
        << QStringLiteral("cannot load the Qt platform plugin \"xcb\": xcb-cursor0 or "
                          "libxcb-cursor0 is needed to load the Qt xcb platform plugin. Could not "
                          "load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
    // /tmp stands in for a socket that is there but has no compositor behind it.
    QTest::newRow("a compositor's socket that refuses")
        << std::vector{noCompositor, loadFailed("wayland"), fatal}
        << QStringList{"XDG_RUNTIME_DIR=/", "WAYLAND_DISPLAY=tmp"}
        << QStringLiteral("cannot connect to a Wayland compositor at /tmp (WAYLAND_DISPLAY=tmp)");
    QTest::newRow("no socket, whatever the Wayland plugin says")
        << std::vector{said(QtWarningMsg, "qt.qpa.wayland", QStringLiteral("something new")),
                       loadFailed("wayland"), fatal}
        << QStringList{"XDG_RUNTIME_DIR=/nonexistent"}
        << QStringLiteral("cannot connect to a Wayland compositor at /nonexistent/wayland-0 "
                          "(WAYLAND_DISPLAY is not set)");
    QTest::newRow("no runtime folder for the Wayland socket")
        << std::vector{noCompositor, loadFailed("wayland-egl"), fatal}
        << QStringList{"WAYLAND_DISPLAY=wayland-1"}
        << QStringLiteral("cannot connect to a Wayland compositor (WAYLAND_DISPLAY=wayland-1, "
                          "XDG_RUNTIME_DIR is not set)");
    QTest::newRow("the Wayland plugin fails for a reason of its own")
        << std::vector{said(QtWarningMsg, "qt.qpa.wayland",
                            QStringLiteral("No xdg_wm_base\nin the registry")),
                       loadFailed("wayland"), fatal}
        << QStringList{"XDG_RUNTIME_DIR=/", "WAYLAND_DISPLAY=tmp"}
        << QStringLiteral("cannot load the Qt platform plugin \"wayland\": No xdg_wm_base in the "
                          "registry Could not load the Qt platform plugin \"wayland\" in \"\" even "
                          "though it was found.");
    QTest::newRow("the same cause twice is named once")
        << std::vector{noCompositor, loadFailed("wayland-egl"), noCompositor, loadFailed("wayland"),
                       fatal}
        << QStringList{"XDG_RUNTIME_DIR=/", "WAYLAND_DISPLAY=tmp"}
        << QStringLiteral("cannot connect to a Wayland compositor at /tmp (WAYLAND_DISPLAY=tmp)");
    QTest::newRow("a failure that names no plugin")
        << std::vector{said(QtWarningMsg, "default", QStringLiteral("unrelated")),
                       said(QtFatalMsg, "default", QStringLiteral("Something went\nwrong.\n"))}
        << QStringList{} << QStringLiteral("cannot start the toolkit: Something went wrong.");
}

void TestShell::startFailureCause()
{
    QFETCH(std::vector<licht::ToolkitMessage>, messages);
    QFETCH(QStringList, settings);
    QFETCH(QString, cause);

    QProcessEnvironment env;
    applySettings(env, settings);
    QCOMPARE(licht::startFailureCause(messages, env), cause);
}

// What Qt says while it comes up, when it does come up, reaches stderr as Qt would have
// written it: here its complaints about the platforms it tried before the one that works.
void TestShell::heldMessagesPassOnUnchanged()
{
    QProcessEnvironment env = bareEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("nosuchplatform;wayland;offscreen"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), {QStringLiteral("ende")});
    QVERIFY2(probe.waitForFinished(60000), "the probe hung");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    // The Wayland plugin's complaint carries no category, and Qt writes it without one.
    const QStringList expected =
        haveWaylandPlugin()
            ? QStringList{"qt.qpa.plugin: Could not find the Qt platform plugin \"nosuchplatform\" "
                          "in \"\"",
                          "Failed to create wl_display (No such file or directory)",
                          "qt.qpa.plugin: Could not load the Qt platform plugin \"wayland\" in "
                          "\"\" even though it was found."}
            : QStringList{
                  "qt.qpa.plugin: Could not find the Qt platform plugin \"nosuchplatform\" "
                  "in \"\"",
                  "qt.qpa.plugin: Could not find the Qt platform plugin \"wayland\" in \"\""};
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardError()).split('\n');
    QVERIFY2(lines.size() > expected.size(), qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QVERIFY(QString::fromUtf8(probe.readAllStandardOutput()).contains("FLicht after run: cleared"));
}

// SIGTERM (a session's logout, kill) and SIGINT (Ctrl+C) end the program as its close box
// does, with status 0; where an error box is open, as its Cancel does.
void TestShell::stopSignal_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("ready");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QStringList>("unexpectedLines");

    QTest::newRow("SIGTERM while running")
        << "wait" << int(SIGTERM) << "shown: yes" << QStringList{"FLicht after run: cleared"}
        << QStringList{};
    QTest::newRow("SIGINT while running")
        << "wait" << int(SIGINT) << "shown: yes" << QStringList{"FLicht after run: cleared"}
        << QStringList{};
    QTest::newRow("SIGTERM while a load error is shown")
        << "wait-at-load-error" << int(SIGTERM) << "box open" << QStringList{}
        << QStringList{"went on", "FLicht after run: cleared"};
    QTest::newRow("SIGTERM while a failed start is shown")
        << "wait-at-failed-start" << int(SIGTERM) << "box open" << QStringList{}
        << QStringList{"FLicht after run: cleared"};
}

void TestShell::stopSignal()
{
    QFETCH(QString, scenario);
    QFETCH(int, signal);
    QFETCH(QString, ready);
    QFETCH(QStringList, expectedLines);
    QFETCH(QStringList, unexpectedLines);

    QProcess probe;
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), {scenario});
    QVERIFY(probe.waitForStarted(60000));
    QByteArray output;
    QVERIFY2(readUntil(probe, output, ready), qPrintable("never got: " + ready));
    QCOMPARE(::kill(pid_t(probe.processId()), signal), 0);
    QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
    output += probe.readAllStandardOutput();

    const QStringList lines = QString::fromUtf8(output).split('\n');
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    for (const QString& line : expectedLines)
        QVERIFY2(lines.contains(line),
                 qPrintable("missing: " + line + "\ngot:\n" + lines.join('\n')));
    for (const QString& line : unexpectedLines)
        QVERIFY2(!lines.contains(line), qPrintable("unexpected: " + line));
}

// Only the first stop signal of a kind waits for the loop: a program that does not get there
// (here a handler that does not return) ends at once on the second, by the signal.
void TestShell::secondStopSignal_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM twice") << int(SIGTERM);
    QTest::newRow("SIGINT twice") << int(SIGINT);
}

void TestShell::secondStopSignal()
{
    QFETCH(int, signal);

    QProcess probe;
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), {QStringLiteral("hang")});
    QVERIFY(probe.waitForStarted(60000));
    QByteArray output;
    QVERIFY2(readUntil(probe, output, QStringLiteral("hanging")), "the probe never hung");
    // Two signals sent before the first is taken would be taken as one.
    QVERIFY2(deliver(probe.processId(), signal), "the first signal was not taken");
    QCOMPARE(::kill(pid_t(probe.processId()), signal), 0);
    QVERIFY2(probe.waitForFinished(20000), "the second signal did not end the program");
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    QCOMPARE(probe.exitCode(), signal);
}

// A program started in the background by a script inherits SIGINT ignored, so that the
// script's Ctrl+C leaves it running; SIGTERM still ends it as its close box does.
void TestShell::interruptIgnoredByTheParent()
{
    QProcess probe;
    probe.setWorkingDirectory(emptyDir_.path());
    probe.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
    probe.start(QStringLiteral(SHELL_PROBE), {QStringLiteral("wait")});
    QVERIFY(probe.waitForStarted(60000));
    QByteArray output;
    QVERIFY2(readUntil(probe, output, QStringLiteral("shown: yes")), "the window never showed");

    QVERIFY2(deliver(probe.processId(), SIGINT), "SIGINT was not taken");
    // Had SIGINT been caught, its stop would be due on the loop's next round at the latest,
    // so the loop would not answer twice.
    for (int pings = 1; pings <= 2; ++pings) {
        probe.write("ping\n");
        QVERIFY2(readUntil(probe, output, QStringLiteral("pong"), pings),
                 qPrintable("ended on SIGINT:\n" + QString::fromUtf8(output)));
    }

    QCOMPARE(::kill(pid_t(probe.processId()), SIGTERM), 0);
    QVERIFY2(probe.waitForFinished(60000), "SIGTERM did not end the program");
    output += probe.readAllStandardOutput();
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(output.contains("FLicht after run: cleared\n"), output.constData());
}

// GTK's accessibility bridge is kept off the bus unless the user's environment says
// something about it: a value of the user's own, also an empty one, stands.
void TestShell::gtkBridgeSetting_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    QTest::newRow("not set: set to 1") << false << QString() << "NO_AT_BRIDGE=1";
    QTest::newRow("set to 0 by the user: stays 0") << true << "0"
                                                   << "NO_AT_BRIDGE=0";
    QTest::newRow("set empty by the user: stays empty") << true << ""
                                                        << "NO_AT_BRIDGE=";
    QTest::newRow("set to 1 by the user: stays 1") << true << "1"
                                                   << "NO_AT_BRIDGE=1";
}

void TestShell::gtkBridgeSetting()
{
    QFETCH(bool, given);
    QFETCH(QString, value);
    QFETCH(QString, line);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    if (given)
        env.insert(QStringLiteral("NO_AT_BRIDGE"), value);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(emptyDir_.path());
    probe.start(QStringLiteral(SHELL_PROBE), {QStringLiteral("environment")});
    QVERIFY2(probe.waitForFinished(60000), "the probe hung");
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(lines.contains(QStringLiteral("shown: yes")), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(line), qPrintable("missing: " + line + "\ngot:\n" + lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
