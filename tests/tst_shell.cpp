// The application shell as a process: exit statuses, the error box as the user meets it,
// the end on a stop signal, and a start without a display to show the window on.
#include "expected.h"
#include "surroundings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

// Qt's platform plugins live in this folder. The file names differ between Qt versions, so a
// plugin is found by the platforms its metadata names, which is what Qt goes by.
QString platformPlugin(const QString& platform)
{
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        const QJsonArray keys = QPluginLoader(file.filePath())
                                    .metaData()
                                    .value(QLatin1String("MetaData"))
                                    .toObject()
                                    .value(QLatin1String("Keys"))
                                    .toArray();
        for (const QJsonValue& key : keys) {
            if (key.toString().compare(platform, Qt::CaseInsensitive) == 0)
                return file.filePath();
        }
    }
    return QString();
}

// X display numbers with no server behind them.
QStringList unusedDisplays(int count)
{
    QStringList displays;
    for (int n = 97; n < 1000 && displays.size() < count; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            displays << QStringLiteral(":%1").arg(n);
    }
    return displays;
}

// The environment a user's start leaves: no display of any kind, Qt's defaults, and error
// texts in English. Qt writes to stderr whatever its own surroundings, and marks each message
// with its type, so that types are compared too.
QProcessEnvironment bareEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "WAYLAND_DEBUG", "QT_QPA_PLATFORM",
          "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "XDG_SESSION_TYPE", "QT_LOGGING_RULES",
          "QT_LOGGING_CONF", "QT_DEBUG_PLUGINS", "QT_FATAL_WARNINGS", "QT_FATAL_CRITICALS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
               QStringLiteral("[%{type}] %{if-category}%{category}: %{endif}%{message}"));
    return env;
}

// NAME=value sets a variable, NAME alone unsets it.
void applySettings(QProcessEnvironment& env, const QStringList& settings)
{
    for (const QString& setting : settings) {
        const qsizetype eq = setting.indexOf(QLatin1Char('='));
        if (eq < 0)
            env.remove(setting);
        else
            env.insert(setting.left(eq), setting.mid(eq + 1));
    }
}

// A program run to its end: how it ended and what it wrote.
struct Run
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = 0;
    QString errors;
    QByteArray output;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
        const QString& workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    // An abort leaves no core file behind.
    process.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(60000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(60000);
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    result.output = process.readAllStandardOutput();
    return result;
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

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void exitStatus_data();
    void exitStatus();
    void startMessages_data();
    void startMessages();
    void messagesPassOnAsTheyCome();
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

// What Qt writes while it comes up reaches stderr as Qt alone writes it, with the same types
// and categories, in the same order; where Qt gives up, the program adds one line of its own
// and ends with status 1 instead of aborting. Each row runs the program and Qt alone in the
// same surroundings: what Qt writes is its own matter, and no version's words are assumed.
void TestShell::startMessages_data()
{
    QTest::addColumn<QStringList>("settings"); // NAME=value, or NAME alone to unset it
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("onlyPlatform"); // the one platform plugin left installed
    QTest::addColumn<QString>("needs");        // a platform plugin the row needs
    QTest::addColumn<QString>("line");         // the program's own; empty where it starts

    const QStringList displays = unusedDisplays(2);
    const QString display = displays.value(0);
    QTest::newRow("no display at all")
        << QStringList{} << QStringList{} << QString() << QString()
        << "licht: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
    QTest::newRow("an X display that is not there")
        << QStringList{"DISPLAY=" + display} << QStringList{} << QString() << QString()
        << "licht: cannot start on the display (DISPLAY=" + display + ")";
    QTest::newRow("-display rather than DISPLAY")
        << QStringList{"DISPLAY=" + display} << QStringList{"-display", displays.value(1)}
        << QString() << QString()
        << "licht: cannot start on the display (-display " + displays.value(1) + ")";
    QTest::newRow("a platform that does not exist")
        << QStringList{"QT_QPA_PLATFORM=nosuchplatform", "DISPLAY=" + display} << QStringList{}
        << QString() << QString()
        << "licht: cannot start on the platform \"nosuchplatform\" "
           "(QT_QPA_PLATFORM=nosuchplatform, DISPLAY=" +
               display + ")";
    QTest::newRow("-platform rather than QT_QPA_PLATFORM")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"-platform", "nosuchplatform"}
        << QString() << QString()
        << "licht: cannot start on the platform \"nosuchplatform\" (-platform nosuchplatform, "
           "DISPLAY and WAYLAND_DISPLAY are not set)";
    QTest::newRow("--platform, the last one given")
        << QStringList{} << QStringList{"--platform", "xcb", "--platform", "nosuchplatform"}
        << QString() << QString()
        << "licht: cannot start on the platform \"nosuchplatform\" (-platform nosuchplatform, "
           "DISPLAY and WAYLAND_DISPLAY are not set)";
    QTest::newRow("Wayland asked for without Qt's Wayland plugin")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=licht-none"} << QStringList{}
        << "xcb" << QString()
        << "licht: cannot start on the platform \"wayland\" (QT_QPA_PLATFORM=wayland, "
           "WAYLAND_DISPLAY=licht-none)";
    QTest::newRow("Wayland asked for, its compositor not there")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=licht-none"} << QStringList{}
        << QString() << "wayland"
        << "licht: cannot start on the platform \"wayland\" (QT_QPA_PLATFORM=wayland, "
           "WAYLAND_DISPLAY=licht-none)";
    QTest::newRow("Wayland asked for, no runtime folder")
        << QStringList{"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR"} << QStringList{} << QString()
        << "wayland"
        << "licht: cannot start on the platform \"wayland\" (QT_QPA_PLATFORM=wayland, DISPLAY "
           "and WAYLAND_DISPLAY are not set)";
    // A Wayland session may make Qt try Wayland before X11.
    QTest::newRow("Wayland session, neither compositor nor X server there")
        << QStringList{"XDG_SESSION_TYPE=wayland", "DISPLAY=" + display} << QStringList{}
        << QString() << QString() << "licht: cannot start on the display (DISPLAY=" + display + ")";
    // Qt's complaints about the platforms it tried before the one that works.
    QTest::newRow("a start after a platform that failed")
        << QStringList{"QT_QPA_PLATFORM=nosuchplatform;offscreen"} << QStringList{"ende"}
        << QString() << QString() << QString();
}

void TestShell::startMessages()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, onlyPlatform);
    QFETCH(QString, needs);
    QFETCH(QString, line);
    if (!needs.isEmpty() && platformPlugin(needs).isEmpty()) {
        const QString missing =
            "this Qt has no platform plugin for " + needs + " (qt6-wayland brings Wayland's)";
        // tools/setup.sh test installs it; a build with only the build dependencies may not.
        if (qgetenv("LICHT_REQUIRE_TOOLS") == "1")
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    QVERIFY(runtimeDir_.isValid());
    QVERIFY(!QFile::exists(runtimeDir_.filePath(QStringLiteral("wayland-0"))));

    // The real program where it fails to start; where it does start, the probe, which ends
    // by itself, and which clears the desktop's settings for Qt first: Qt alone then does too.
    QString program = line.isEmpty() ? QStringLiteral(SHELL_PROBE) : QStringLiteral(LICHT_PROGRAM);
    QString qtAlone =
        line.isEmpty() ? QStringLiteral(TOOLKIT_START_PLAIN) : QStringLiteral(TOOLKIT_START);
    QTemporaryDir install;
    if (!onlyPlatform.isEmpty()) {
        // An installation whose plugin folder holds that one platform plugin, as on a system
        // without qt6-wayland: copies of both programs with a qt.conf beside them.
        const QString plugin = platformPlugin(onlyPlatform);
        if (plugin.isEmpty())
            QSKIP(qPrintable("this Qt has no platform plugin for " + onlyPlatform));
        QVERIFY(install.isValid());
        const QDir root(install.path());
        QVERIFY(root.mkpath(QStringLiteral("plugins/platforms")));
        QVERIFY(QFile::link(plugin,
                            root.filePath("plugins/platforms/" + QFileInfo(plugin).fileName())));
        for (QString* copy : {&program, &qtAlone}) {
            const QString to = root.filePath(QFileInfo(*copy).fileName());
            QVERIFY(QFile::copy(*copy, to));
            *copy = to;
        }
        QFile conf(root.filePath(QStringLiteral("qt.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPrefix=" + QFile::encodeName(install.path()) + "\nPlugins=plugins\n");
    }

    QProcessEnvironment env = bareEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    applySettings(env, settings);
    const Run qt = run(qtAlone, arguments, env, emptyDir_.path());
    const Run licht = run(program, arguments, env, emptyDir_.path());
    QVERIFY2(licht.finished, "the program did not end");
    QVERIFY2(qt.finished, "Qt alone did not end");

    QCOMPARE(licht.exitStatus, QProcess::NormalExit);
    if (line.isEmpty()) {
        QCOMPARE(licht.exitCode, 0);
        QVERIFY2(qt.exitStatus == QProcess::NormalExit && qt.exitCode == 0,
                 qPrintable("Qt alone did not start here:\n" + qt.errors));
        if (qt.errors.isEmpty())
            QSKIP("this Qt says nothing about the platform it could not start on");
        QVERIFY2(licht.errors.startsWith(qt.errors),
                 qPrintable("Qt alone:\n" + qt.errors + "\nthe program:\n" + licht.errors));
        QVERIFY(!licht.errors.contains(QLatin1String("licht: ")));
        QVERIFY(licht.output.contains("FLicht after run: cleared\n"));
    } else {
        QCOMPARE(licht.exitCode, 1);
        // Qt alone gives up there, with its abort.
        QVERIFY2(qt.exitStatus == QProcess::CrashExit && qt.exitCode == SIGABRT,
                 qPrintable("Qt alone did not abort here:\n" + qt.errors));
        QVERIFY2(!qt.errors.isEmpty(), "Qt alone said nothing");
        QCOMPARE(licht.errors, qt.errors + line + '\n');
        QCOMPARE(licht.output, QByteArray());
    }
}

// Each message is passed on the moment Qt writes it, not once Qt is up: while Qt still waits
// for an X server that never answers, what it has said so far is on stderr already.
void TestShell::messagesPassOnAsTheyCome()
{
    const QString display = unusedDisplays(1).value(0);
    QVERIFY(!display.isEmpty());
    // An X server that takes the connection and never says a word, at the abstract socket
    // name where an X client on Linux looks first.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(server >= 0);
    const auto closeServer = qScopeGuard([server] { ::close(server); });
    const QByteArray name = "/tmp/.X11-unix/X" + display.mid(1).toLatin1();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    QVERIFY2(::bind(server, reinterpret_cast<sockaddr*>(&address),
                    socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0,
             std::strerror(errno));
    QVERIFY(::listen(server, 4) == 0);

    QProcessEnvironment env = bareEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Every category of Qt's speaks, so that it has said something before it connects.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    QProcess licht;
    licht.setProcessEnvironment(env);
    licht.setWorkingDirectory(emptyDir_.path());
    licht.setReadChannel(QProcess::StandardError);
    licht.start(QStringLiteral(LICHT_PROGRAM), {});
    QVERIFY(licht.waitForStarted(60000));
    const auto stop = qScopeGuard([&licht] {
        licht.kill();
        licht.waitForFinished(60000);
    });

    const QDeadlineTimer deadline(60000);
    int client = -1;
    while (client < 0) {
        QVERIFY2(licht.state() == QProcess::Running,
                 qPrintable("the program ended:\n" + QString::fromLocal8Bit(licht.readAll())));
        QVERIFY2(!deadline.hasExpired(), "the program never connected");
        pollfd waiting = {server, POLLIN, 0};
        if (::poll(&waiting, 1, 100) == 1)
            client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    }
    const auto closeClient = qScopeGuard([client] { ::close(client); });
    // What it wrote before it connected is in the pipe already, or was never passed on.
    QVERIFY2(licht.waitForReadyRead(10000), "nothing on stderr while Qt is coming up");
    QVERIFY(!licht.readAll().isEmpty());
    QCOMPARE(licht.state(), QProcess::Running);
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
