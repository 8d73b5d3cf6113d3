#include "frameextents.h"

#include "xcbreply.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace licht {

namespace {

using xcb::atom;
using xcb::cardinals;
using xcb::own;

// The error for a window that is gone is taken here, so that the toolkit does not log it.
bool exists(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply =
        own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), &error));
    std::free(error);
    return bool(reply);
}

// A window manager runs, and it offers to tell a window's frame before the window is mapped.
// The root's list of what a manager supports stays behind when the manager ends; its check
// window does not.
bool managerAnswers(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request)
{
    const std::vector<uint32_t> check =
        cardinals(connection, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty() || !exists(connection, check[0]))
        return false;
    for (uint32_t supported :
         cardinals(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        if (supported == request)
            return true;
    return false;
}

} // namespace

std::optional<QMargins> frameExtentsOfNewWindows(qreal ratio)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const xcb_window_t root = screen->root;
    const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !managerAnswers(connection, root, request))
        return std::nullopt;

    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = probe;
    ask.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(connection);

    // The toolkit reads this connection's events on a thread of its own, so the property is
    // read instead, for a moment only: a manager that offers the answer gives it at once.
    std::optional<QMargins> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        const std::vector<uint32_t> found =
            cardinals(connection, probe, extents, XCB_ATOM_CARDINAL);
        if (found.size() == 4) {
            // left, right, top, bottom, in the screen's pixels.
            auto scaled = [ratio](uint32_t pixels) { return int(std::ceil(pixels / ratio)); };
            frame =
                QMargins(scaled(found[0]), scaled(found[2]), scaled(found[1]), scaled(found[3]));
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return frame;
}

} // namespace licht
