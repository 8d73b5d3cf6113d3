#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace licht {

// Bringing up the toolkit fails when there is nothing to show the window on: no X display,
// no Wayland compositor, a platform plugin that cannot be loaded. Qt then prints several
// lines, among them a generic "no Qt platform plugin could be initialized", and aborts.
// While a StartGuard is in force such a failure ends the process with exitNoDisplay and
// one line on stderr that names the real cause. Every other message Qt writes meanwhile is
// held back and passed on unchanged when the guard is released, at the latest when it goes
// out of scope.
//
//     licht::StartGuard guard;
//     licht::Application app(argc, argv);
//     guard.release();
class StartGuard
{
public:
    // There is nothing to show the window on.
    static constexpr int exitNoDisplay = 1;

    StartGuard();
    ~StartGuard();
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;

    // Puts Qt's previous message handler back and passes the held messages on to it.
    void release();

private:
    bool released_ = false;
};

// A message of the toolkit as its message handler received it.
struct ToolkitMessage
{
    QtMsgType type;
    QString category; // null for a message without one
    QString text;
};

// What a failed start says, without the program's name: the cause read from the messages the
// toolkit wrote on the way (the last one being its fatal one) and from the environment it was
// started in, e.g. "cannot open the X display (DISPLAY=:1)".
QString startFailureCause(const std::vector<ToolkitMessage>& messages,
                          const QProcessEnvironment& environment);

} // namespace licht
