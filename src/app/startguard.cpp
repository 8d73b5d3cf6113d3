#include "startguard.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace licht {
namespace {

QtMessageHandler previousHandler = nullptr;
std::mutex heldLock; // Qt may write from a thread of its own while it comes up
std::vector<ToolkitMessage> held;

// Qt's messages may run over several lines; the failure line is one.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

// One platform plugin that Qt tried: what it said while trying and its verdict, either
// "Could not find the Qt platform plugin ..." (not there) or "Could not load the Qt platform
// plugin ... even though it was found" (there, but it gave up).
struct Attempt
{
    QString plugin;
    bool found = false;
    QString verdict;
    std::vector<ToolkitMessage> said;
};

std::vector<Attempt> attempts(const std::vector<ToolkitMessage>& messages)
{
    static const QRegularExpression verdict(
        QStringLiteral("^Could not (find|load) the Qt platform plugin \"([^\"]*)\""));
    std::vector<Attempt> result;
    std::vector<ToolkitMessage> pending;
    for (const ToolkitMessage& m : messages) {
        const QRegularExpressionMatch match = verdict.match(m.text);
        if (!match.hasMatch()) {
            pending.push_back(m);
            continue;
        }
        result.push_back({match.captured(2), match.captured(1) == QLatin1String("load"),
                          oneLine(m.text), std::move(pending)});
        pending.clear();
    }
    return result;
}

const ToolkitMessage* findSaid(const Attempt& attempt, const QString& start)
{
    for (const ToolkitMessage& m : attempt.said)
        if (m.text.startsWith(start))
            return &m;
    return nullptr;
}

QString xDisplayCause(const QString& tried, const QProcessEnvironment& environment)
{
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    // A display named with -display on the command line is not the environment's.
    if (!tried.isEmpty() && tried != display)
        return QStringLiteral("cannot open the X display %1").arg(tried);
    if (display.isEmpty())
        return QStringLiteral("cannot open the X display (DISPLAY is not set)");
    return QStringLiteral("cannot open the X display (DISPLAY=%1)").arg(display);
}

// The socket a Wayland client connects to, found as libwayland finds it; empty when there is
// no runtime folder to look in.
QString waylandSocket(const QProcessEnvironment& environment)
{
    QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    if (QDir::isAbsolutePath(name))
        return name;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(name);
}

QString waylandCause(const QProcessEnvironment& environment)
{
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString setting = name.isEmpty() ? QStringLiteral("WAYLAND_DISPLAY is not set")
                                           : QStringLiteral("WAYLAND_DISPLAY=%1").arg(name);
    const QString socket = waylandSocket(environment);
    if (socket.isEmpty())
        return QStringLiteral("cannot connect to a Wayland compositor (%1, XDG_RUNTIME_DIR is "
                              "not set)")
            .arg(setting);
    return QStringLiteral("cannot connect to a Wayland compositor at %1 (%2)").arg(socket, setting);
}

QString attemptCause(const Attempt& attempt, const QString& available,
                     const QProcessEnvironment& environment)
{
    const QString& plugin = attempt.plugin;
    if (!attempt.found) {
        QString cause = QStringLiteral("cannot load the Qt platform plugin \"%1\": %2")
                            .arg(plugin, attempt.verdict);
        if (!available.isEmpty())
            cause += QStringLiteral(" (available: %1)").arg(available);
        return cause;
    }
    // Found and loaded, but it could not reach its display server. Qt's words for that are
    // the surest sign; the environment tells where the server was looked for, and suffices
    // where it names none.
    if (plugin.startsWith(QLatin1String("xcb"))) {
        static const QString refused = QStringLiteral("could not connect to display");
        const ToolkitMessage* said = findSaid(attempt, refused);
        if (said || environment.value(QStringLiteral("DISPLAY")).isEmpty())
            return xDisplayCause(said ? said->text.mid(refused.size()).trimmed() : QString(),
                                 environment);
    } else if (plugin.startsWith(QLatin1String("wayland"))) {
        const QString socket = waylandSocket(environment);
        if (findSaid(attempt, QStringLiteral("Failed to create wl_display")) || socket.isEmpty() ||
            !QFileInfo::exists(socket))
            return waylandCause(environment);
    }
    // Any other reason is the plugin's own: pass on what it said.
    QStringList words;
    for (const ToolkitMessage& m : attempt.said)
        words << oneLine(m.text);
    words << attempt.verdict;
    return QStringLiteral("cannot load the Qt platform plugin \"%1\": %2")
        .arg(plugin, words.join(QLatin1String(" ")));
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A message without a category keeps a null one, so that it is passed on as it came.
    ToolkitMessage message{type, context.category ? QString::fromUtf8(context.category) : QString(),
                           text};
    if (type != QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(heldLock);
        held.push_back(std::move(message));
        return;
    }
    std::vector<ToolkitMessage> said;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        said = held;
    }
    said.push_back(std::move(message));
    const QString line = QStringLiteral("licht: ") +
                         startFailureCause(said, QProcessEnvironment::systemEnvironment()) +
                         QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Qt would abort now, which is a crash to the desktop; this is an ordinary failure.
    std::_Exit(StartGuard::exitNoDisplay);
}

} // namespace

QString startFailureCause(const std::vector<ToolkitMessage>& messages,
                          const QProcessEnvironment& environment)
{
    QString fatal;
    for (const ToolkitMessage& m : messages)
        if (m.type == QtFatalMsg)
            fatal = m.text;
    static const QRegularExpression availableList(
        QStringLiteral("Available platform plugins are: ([^\\n]*?)\\.?\\s*$"),
        QRegularExpression::MultilineOption);
    const QString available = availableList.match(fatal).captured(1).trimmed();

    QStringList causes;
    for (const Attempt& attempt : attempts(messages)) {
        const QString cause = attemptCause(attempt, available, environment);
        if (!causes.contains(cause))
            causes << cause;
    }
    if (!causes.isEmpty())
        return causes.join(QLatin1String("; "));
    // A failure that names no plugin: Qt's own words are all there is.
    if (fatal.isEmpty())
        return QStringLiteral("cannot start the toolkit");
    return QStringLiteral("cannot start the toolkit: %1").arg(oneLine(fatal));
}

StartGuard::StartGuard()
{
    previousHandler = qInstallMessageHandler(guardHandler);
}

StartGuard::~StartGuard()
{
    release();
}

void StartGuard::release()
{
    if (released_)
        return;
    released_ = true;
    qInstallMessageHandler(previousHandler);
    std::vector<ToolkitMessage> messages;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        messages.swap(held);
    }
    for (const ToolkitMessage& m : messages) {
        const QByteArray category = m.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         m.category.isNull() ? nullptr : category.constData());
        if (previousHandler)
            previousHandler(m.type, context, m.text);
        else
            qt_message_output(m.type, context, m.text);
    }
}

} // namespace licht
