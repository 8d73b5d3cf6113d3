/*
 * Puts guardHandler in Qt's message path while the toolkit starts: a fatal message ends the
 * process, any other is copied into held. Ending the guard reinstates previousHandler and replays
 * held in arrival order.
 */
#include "app/nodisplay.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace licht {
namespace {

struct HeldMessage
{
    QtMsgType type;
    QString text;
    // An owned copy, since the context's pointer need not outlive the handler call.
    std::string category;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "licht: no display available (DISPLAY=%s); start it on an X11 desktop\n",
                     display && *display ? display : "<not set>");
        std::fflush(stderr);
        // Runs no atexit handlers or static destructors; returning instead would let Qt abort.
        std::_Exit(1);
    }
    held.push_back({type, text, context.category ? context.category : ""});
}

} // namespace

void beginDisplayGuard()
{
    previousHandler = qInstallMessageHandler(guardHandler);
}

void endDisplayGuard()
{
    // A null previousHandler brings back Qt's default handler.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (previousHandler)
            previousHandler(m.type, context, m.text);
        else
            qt_message_output(m.type, context, m.text);
    }
    held.clear();
}

} // namespace licht
