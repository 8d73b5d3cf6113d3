// The frame that an X11 window manager tells before a window shows, edge by edge, and where
// the window opens by it. The test runs its own X server (Xvfb) and its own window manager on
// it: a small X client that offers _NET_REQUEST_FRAME_EXTENTS and answers each request with
// four different borders, so that a swapped pair of edges or a border rounded the wrong way
// shows. Unless a row asks it to frame windows, it neither reparents nor moves a window by
// itself: it maps and configures each window as asked, which leaves visible exactly what the
// program asked for. Framing, it puts each new window into a frame of the borders it told, at
// the place asked for or moved from there as a manager's own policy may move it. Asked to, it
// holds a window's map until the test lets it through.
#include "frameextents.h"
#include "placement.h"
#include "surroundings.h"
#include "xcbreply.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMargins>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The tests' own surroundings, before the application object: not the desktop's.
static const fixture::PlainSurroundings plainSurroundings;

namespace {

// What a program started on the private server gets for a session bus: a socket that does not
// exist, so that no bus daemon is started on its behalf.
constexpr char noBus[] = "unix:path=/nonexistent/licht-test-no-bus";

// The borders a manager tells, in the order of _NET_FRAME_EXTENTS: left, right, top, bottom,
// in the screen's pixels.
using FrameExtents = std::array<uint32_t, 4>;

using licht::xcb::atom;
using licht::xcb::cardinals;
using licht::xcb::own;

// Whether the position a window asks for is its frame's corner (north-west gravity, the
// default) or its client area's (static gravity), as the window's size hints tell a window
// manager.
bool asksForFrameCorner(xcb_connection_t* connection, xcb_window_t window)
{
    const auto hints = own(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_ANY, 0, 18),
        nullptr));
    constexpr uint32_t winGravityGiven = 1u << 9;
    constexpr uint32_t staticGravity = 10;
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 18 * 4) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
        if ((values[0] & winGravityGiven) && values[17] == staticGravity)
            return false;
    }
    return true;
}

// Waits until the server has carried out every request sent on the connection, so that
// another client's requests after this one see their effect.
void sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Xvfb on a display number it picks itself, 1280 x 1024 pixels. It ends with the test, also
// where the test itself is killed.
class XServer
{
public:
    ~XServer() { stop(); }

    // The display's name, or nothing with the reason in `failure`.
    std::optional<QByteArray> start(QByteArray& failure, QSize size = QSize(1280, 1024))
    {
        const QByteArray screen =
            QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            failure = "no pipe for Xvfb's display number";
            return std::nullopt;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(report[1], 3); // dup2 leaves close-on-exec off
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.constData(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        QByteArray number;
        while (pid_ > 0 && !number.endsWith('\n')) {
            pollfd readable{report[0], POLLIN, 0};
            const int ready = poll(&readable, 1, 10000);
            if (ready < 0 && errno == EINTR)
                continue;
            char chunk[16];
            const ssize_t got = ready > 0 ? read(report[0], chunk, sizeof chunk) : 0;
            if (got <= 0)
                break;
            number.append(chunk, got);
        }
        close(report[0]);
        if (pid_ <= 0 || !number.endsWith('\n')) {
            failure = "Xvfb reported no display number";
            stop();
            return std::nullopt;
        }
        return ':' + number.trimmed();
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The window manager: it says on the root window that it runs and that it tells a new
// window's frame on request, takes over the mapping and configuring of the root's children,
// and answers each request for the frame with the borders it was last given.
class FakeManager
{
public:
    ~FakeManager() { stop(); }

    bool start(const QByteArray& display, QByteArray& failure)
    {
        connection_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            failure = "the window manager cannot reach " + display;
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        request_ = atom(connection_, "_NET_REQUEST_FRAME_EXTENTS");
        extents_ = atom(connection_, "_NET_FRAME_EXTENTS");
        protocols_ = atom(connection_, "WM_PROTOCOLS");
        ping_ = atom(connection_, "_NET_WM_PING");
        root_ = root;
        const xcb_atom_t checkAtom = atom(connection_, "_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t supported = atom(connection_, "_NET_SUPPORTED");

        const uint32_t redirect =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        if (auto* error = xcb_request_check(
                connection_, xcb_change_window_attributes_checked(connection_, root,
                                                                  XCB_CW_EVENT_MASK, &redirect))) {
            std::free(error);
            failure = "another window manager runs on " + display;
            return false;
        }
        const xcb_window_t check = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (xcb_window_t holder : {root, check})
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, holder, checkAtom,
                                XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32,
                            1, &request_);
        xcb_flush(connection_);

        if (pipe2(wake_, O_CLOEXEC) != 0) {
            failure = "no pipe to stop the window manager";
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (thread_.joinable()) {
            const char bye = 0;
            if (write(wake_[1], &bye, 1) != 1)
                std::fprintf(stderr, "the window manager was not told to stop\n");
            thread_.join();
        }
        for (int& end : wake_) {
            if (end >= 0)
                close(end);
            end = -1;
        }
        if (connection_)
            xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    // Whether requests for the frame are answered at all.
    void answer(bool answering) { answering_ = answering; }

    // Keeps `workArea` free of windows, as a manager does that reserves room for a panel
    // (a strut) and says on the root window what is left (_NET_WORKAREA).
    void reserve(QRect workArea)
    {
        const xcb_atom_t area = atom(connection_, "_NET_WORKAREA");
        const uint32_t values[] = {uint32_t(workArea.x()), uint32_t(workArea.y()),
                                   uint32_t(workArea.width()), uint32_t(workArea.height())};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, area, XCB_ATOM_CARDINAL, 32,
                            4, values);
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, root_,
                            atom(connection_, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &area);
        sync(connection_);
    }

    void tell(FrameExtents told)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        told_ = told;
    }

    // Whether windows that ask to be mapped wait, unmapped, until they are let through.
    void holdMaps(bool holding)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        holding_ = holding;
    }

    // How many windows wait to be mapped.
    std::size_t waiting()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return held_.size();
    }

    // Maps the windows that wait, as the manager maps every window, on its own thread.
    void letThrough()
    {
        if (write(wake_[1], &letThroughByte, 1) != 1)
            std::fprintf(stderr, "the window manager was not told to map the windows held\n");
    }

    // What the manager was asked, in order: for a new window's frame, or to map a window.
    enum class Heard { frameRequest, mapRequest };
    std::vector<Heard> heard()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

    // The windows mapped since the last call, in the order they were asked for; framed ones
    // once they stand in their frames.
    std::vector<xcb_window_t> takeMapped()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(mapped_, {});
    }

    // Whether new windows are framed, with the borders last told, and how far the manager
    // moves a frame from where the window asked for it; nothing: mapped as they are.
    void frameNewWindows(std::optional<QPoint> moved)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        framing_ = moved;
    }

    // The frame around a window, none before it is framed.
    xcb_window_t frameOf(xcb_window_t window)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = frames_.find(window);
        return found == frames_.end() ? xcb_window_t(XCB_WINDOW_NONE) : found->second.frame;
    }

    // The answers to the pings that windows sent back, each by the number it carried. The
    // manager has carried out everything the window asked before it answered, once it
    // counts an answer.
    bool answered(uint32_t ping)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::find(pongs_.begin(), pongs_.end(), ping) != pongs_.end();
    }

private:
    void run()
    {
        const int fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handle(event);
                std::free(event);
            }
            xcb_flush(connection_);
            if (xcb_connection_has_error(connection_))
                return;
            pollfd waits[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 && errno != EINTR)
                return;
            if (waits[1].revents) {
                char what = 0;
                if (read(wake_[0], &what, 1) != 1 || what != letThroughByte)
                    return;
                letHeldThrough();
            }
        }
    }

    // Maps the window as the manager does: framed, where it frames new windows, or as it is.
    void mapAsAsked(xcb_window_t window)
    {
        std::optional<QPoint> moved;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            moved = framing_;
        }
        if (moved && !frames_.count(window))
            frame(window, *moved);
        else
            xcb_map_window(connection_, window);
        const std::lock_guard<std::mutex> lock(mutex_);
        mapped_.push_back(window);
    }

    void letHeldThrough()
    {
        std::vector<xcb_window_t> held;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            held = std::exchange(held_, {});
        }
        for (xcb_window_t window : held)
            mapAsAsked(window);
    }

    void handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == protocols_ && message->window == root_ &&
                message->data.data32[0] == ping_) {
                sync(connection_);
                const std::lock_guard<std::mutex> lock(mutex_);
                pongs_.push_back(message->data.data32[1]);
                break;
            }
            if (message->type == request_) {
                const std::lock_guard<std::mutex> lock(mutex_);
                heard_.push_back(Heard::frameRequest);
            }
            if (message->type != request_ || !answering_)
                break;
            FrameExtents told;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                told = told_;
            }
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, message->window, extents_,
                                XCB_ATOM_CARDINAL, 32, 4, told.data());
            break;
        }
        case XCB_MAP_REQUEST: {
            const auto* request = reinterpret_cast<const xcb_map_request_event_t*>(event);
            bool holding = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                heard_.push_back(Heard::mapRequest);
                holding = holding_;
            }
            if (!holding) {
                mapAsAsked(request->window);
                break;
            }
            // Whatever the manager did before, the window hears of before it counts as held.
            sync(connection_);
            const std::lock_guard<std::mutex> lock(mutex_);
            held_.push_back(request->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = frames_.find(gone->window);
            if (found != frames_.end()) {
                xcb_destroy_window(connection_, found->second.frame);
                frames_.erase(found);
            }
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            // Granted as asked: the values follow in the order of their bits in the mask.
            const auto* request = reinterpret_cast<const xcb_configure_request_event_t*>(event);
            if (frames_.count(request->window)) {
                configureFramed(*request);
                break;
            }
            const std::pair<uint16_t, uint32_t> fields[] = {
                {XCB_CONFIG_WINDOW_X, uint32_t(request->x)},
                {XCB_CONFIG_WINDOW_Y, uint32_t(request->y)},
                {XCB_CONFIG_WINDOW_WIDTH, request->width},
                {XCB_CONFIG_WINDOW_HEIGHT, request->height},
                {XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width},
                {XCB_CONFIG_WINDOW_SIBLING, request->sibling},
                {XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode},
            };
            std::vector<uint32_t> values;
            for (const auto& [bit, value] : fields)
                if (request->value_mask & bit)
                    values.push_back(value);
            xcb_configure_window(connection_, request->window, request->value_mask, values.data());
            break;
        }
        default:
            break;
        }
    }

    struct Framed
    {
        xcb_window_t frame;
        FrameExtents borders;
        QRect client; // on the screen
    };

    // Puts the window into a frame of the borders last told, whose corner stands where the
    // window asked for it, moved by `moved`; maps both and tells the window where it now is.
    void frame(xcb_window_t window, QPoint moved)
    {
        const auto geometry = own(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        if (!geometry) {
            xcb_map_window(connection_, window);
            return;
        }
        FrameExtents told;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            told = told_;
        }
        const QPoint inside{int(told[0]), int(told[2])};
        const QPoint asked(geometry->x, geometry->y);
        const QPoint corner =
            (asksForFrameCorner(connection_, window) ? asked : asked - inside) + moved;
        const QSize size(geometry->width, geometry->height);
        const xcb_window_t frame = xcb_generate_id(connection_);
        const uint32_t events =
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, frame, root_, int16_t(corner.x()),
                          int16_t(corner.y()), uint16_t(size.width() + told[0] + told[1]),
                          uint16_t(size.height() + told[2] + told[3]), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        // Into the frame first: a window reads where it stands as it hears of each change, and
        // of its border it hears only once it stands in its frame.
        xcb_reparent_window(connection_, window, frame, int16_t(inside.x()), int16_t(inside.y()));
        const uint32_t noBorder = 0;
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_BORDER_WIDTH, &noBorder);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, extents_, XCB_ATOM_CARDINAL,
                            32, 4, told.data());
        xcb_map_window(connection_, window);
        xcb_map_window(connection_, frame);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            frames_[window] = {frame, told, QRect(corner + inside, size)};
        }
        tellWhere(window);
        sync(connection_);
    }

    // A framed window's request: its frame goes where the window asks for it, by the window's
    // gravity, and the window takes the size it asks for.
    void configureFramed(const xcb_configure_request_event_t& request)
    {
        Framed framed;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            framed = frames_.at(request.window);
        }
        const QPoint inside{int(framed.borders[0]), int(framed.borders[2])};
        QPoint corner = framed.client.topLeft() - inside;
        const QPoint asked = asksForFrameCorner(connection_, request.window)
                                 ? QPoint(request.x, request.y)
                                 : QPoint(request.x, request.y) - inside;
        if (request.value_mask & XCB_CONFIG_WINDOW_X)
            corner.setX(asked.x());
        if (request.value_mask & XCB_CONFIG_WINDOW_Y)
            corner.setY(asked.y());
        QSize size = framed.client.size();
        if (request.value_mask & XCB_CONFIG_WINDOW_WIDTH)
            size.setWidth(request.width);
        if (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT)
            size.setHeight(request.height);
        const uint32_t clientSize[] = {uint32_t(size.width()), uint32_t(size.height())};
        xcb_configure_window(connection_, request.window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, clientSize);
        const uint32_t frameGeometry[] = {
            uint32_t(corner.x()), uint32_t(corner.y()),
            uint32_t(size.width()) + framed.borders[0] + framed.borders[1],
            uint32_t(size.height()) + framed.borders[2] + framed.borders[3]};
        xcb_configure_window(connection_, framed.frame,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             frameGeometry);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            frames_[request.window].client = QRect(corner + inside, size);
        }
        tellWhere(request.window);
    }

    // The synthetic ConfigureNotify by which a manager tells a framed window where it stands
    // on the screen.
    void tellWhere(xcb_window_t window)
    {
        QRect client;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            client = frames_.at(window).client;
        }
        xcb_configure_notify_event_t told{};
        told.response_type = XCB_CONFIGURE_NOTIFY;
        told.event = window;
        told.window = window;
        told.above_sibling = XCB_WINDOW_NONE;
        told.x = int16_t(client.x());
        told.y = int16_t(client.y());
        told.width = uint16_t(client.width());
        told.height = uint16_t(client.height());
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&told));
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t request_ = XCB_ATOM_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    xcb_atom_t extents_ = XCB_ATOM_NONE;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> answering_ = true;
    std::mutex mutex_;
    FrameExtents told_{};
    std::vector<xcb_window_t> mapped_;
    std::optional<QPoint> framing_;
    std::map<xcb_window_t, Framed> frames_; // by the window in the frame
    std::vector<uint32_t> pongs_;
    bool holding_ = false;
    std::vector<xcb_window_t> held_;
    static constexpr char letThroughByte = 1;
    std::vector<Heard> heard_;
};

// How a window manager may leave a window's frame untold.
enum class WhyNoFrame { notAnswered, notOffered, managerGone };

// Where a window was asked to be, in the screen's pixels, and whether that position is its
// frame's corner (north-west gravity, the default) or its client area's (static gravity), as
// the window's size hints tell a window manager.
struct RequestedPlace
{
    QRect client;
    bool framePosition = true;
};

std::optional<RequestedPlace> requestedPlaceOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry =
        own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    RequestedPlace asked;
    asked.client = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    asked.framePosition = asksForFrameCorner(connection, window);
    return asked;
}

QString describe(const RequestedPlace& asked)
{
    return QStringLiteral("client asked for at %1,%2 %3x%4 (%5 gravity)")
        .arg(asked.client.x())
        .arg(asked.client.y())
        .arg(asked.client.width())
        .arg(asked.client.height())
        .arg(asked.framePosition ? QStringLiteral("north-west") : QStringLiteral("static"));
}

// Screen pixels to the program's, as the toolkit rounds them at its scale.
QPoint independent(QPoint pixels, qreal ratio)
{
    return {qRound(pixels.x() / ratio), qRound(pixels.y() / ratio)};
}

// The borders written as their row names them.
QByteArray named(FrameExtents told)
{
    return QByteArray::number(told[0]) + ' ' + QByteArray::number(told[1]) + ' ' +
           QByteArray::number(told[2]) + ' ' + QByteArray::number(told[3]);
}

// The program, ended when the test row ends however it ends.
struct Running
{
    QProcess process;
    ~Running()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

FakeManager* manager = nullptr;
QByteArray displayName;

// Starts the program on `display` at the scale `ratio`, with `arguments`, in the folder
// `home`, which is its home too: as a user's session would, but with nothing of this machine's
// desktop (no Wayland, no platform theme, no session bus).
void start(Running& licht, const QByteArray& display, qreal ratio, const QStringList& arguments,
           const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_SCREEN_SCALE_FACTORS", "QT_QPA_PLATFORMTHEME",
          "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(ratio));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(noBus));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    licht.process.setProcessEnvironment(env);
    licht.process.setWorkingDirectory(home);
    licht.process.setProcessChannelMode(QProcess::ForwardedChannels);
    licht.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    licht.process.start(QStringLiteral(LICHT_PROGRAM), arguments);
}

// The windows the program has `manager` map: waited for until there is one, or the program
// has ended.
std::vector<xcb_window_t> mappedBy(FakeManager& manager, const Running& licht)
{
    std::vector<xcb_window_t> mapped;
    QDeadlineTimer deadline(20000);
    while (mapped.empty() && licht.process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        const std::vector<xcb_window_t> more = manager.takeMapped();
        mapped.insert(mapped.end(), more.begin(), more.end());
        if (mapped.empty())
            QTest::qWait(10);
    }
    return mapped;
}

// Sends the window a ping numbered `number` (_NET_WM_PING), which it answers from its event
// loop to the window manager.
void ping(xcb_connection_t* connection, xcb_window_t window, uint32_t number)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "_NET_WM_PING");
    message.data.data32[1] = number;
    message.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Waits until the program has carried out what it does about the events it has had so far.
// It answers a ping from its event loop, as it reads the ping; what it does about the events
// read along with it, it does before it reads the next ones, and its requests reach the
// manager in the order it makes them. So once it has answered two pings in a row, the second
// sent after the answer to the first, the manager has carried out every request the program
// made about the events before the first. Each ping carries a number of its own: the manager
// keeps every answer, and one to an earlier ping proves nothing.
bool caughtUp(FakeManager& manager, xcb_connection_t* connection, xcb_window_t window)
{
    static uint32_t sent = 0;
    for (int round = 0; round < 2; ++round) {
        const uint32_t number = ++sent;
        ping(connection, window, number);
        QDeadlineTimer deadline(20000);
        while (!manager.answered(number)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
    }
    return true;
}

// Where the user typed that this process's own first window goes (-qwindowgeometry).
const QPoint typedHere(1100, 700);

// Waits until this process has handled every event the X server sent it so far, and what
// they caused: a round trip on the toolkit's own connection brings in every event sent before
// the answer, and each pass of the event loop hands out what the last one brought in.
void caughtUpHere()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    sync(x11->connection());
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// How often a window manager was asked for a new window's frame, of all it heard from the
// `first` thing on.
long long frameQuestions(FakeManager& manager, std::size_t first = 0)
{
    const std::vector<FakeManager::Heard> heard = manager.heard();
    return std::count(heard.begin() + std::min(first, heard.size()), heard.end(),
                      FakeManager::Heard::frameRequest);
}

} // namespace

Q_DECLARE_METATYPE(FrameExtents)
Q_DECLARE_METATYPE(WhyNoFrame)

class TestFrameExtents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void marginsAsTold_data();
    void marginsAsTold();
    void noFrameWhereNoneIsTold_data();
    void noFrameWhereNoneIsTold();
    void windowOpensByItsFrame_data();
    void windowOpensByItsFrame();
    void framedWindowStays_data();
    void framedWindowStays();
    void frameAskedWhereItCanMatter_data();
    void frameAskedWhereItCanMatter();
    void typedPlaceKeptOnceFramed();

private:
    xcb_connection_t* connection_ = nullptr;
};

void TestFrameExtents::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    connection_ = xcb_connect(displayName.constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(connection_));
}

void TestFrameExtents::cleanupTestCase()
{
    if (connection_)
        xcb_disconnect(connection_);
}

void TestFrameExtents::marginsAsTold_data()
{
    QTest::addColumn<FrameExtents>("told");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QMargins>("margins");

    // Each border is counted up to whole pixels of the program's at its scale, so that a
    // window fitted by them is never covered by a part of its frame.
    const std::tuple<FrameExtents, qreal, QMargins> rows[] = {
        {{3, 7, 19, 5}, 1.0, QMargins(3, 19, 7, 5)},
        {{7, 3, 5, 19}, 1.0, QMargins(7, 5, 3, 19)},
        {{0, 0, 0, 0}, 1.0, QMargins()},
        {{3, 7, 19, 5}, 2.0, QMargins(2, 10, 4, 3)},
        {{4, 8, 20, 6}, 2.0, QMargins(2, 10, 4, 3)},
        {{1, 1, 1, 1}, 2.0, QMargins(1, 1, 1, 1)},
        {{3, 7, 19, 5}, 1.5, QMargins(2, 13, 5, 4)},
        {{6, 9, 30, 3}, 1.5, QMargins(4, 20, 6, 2)},
    };
    for (const auto& [told, ratio, margins] : rows)
        QTest::addRow("%s at %g", named(told).constData(), ratio) << told << ratio << margins;
}

void TestFrameExtents::marginsAsTold()
{
    QFETCH(FrameExtents, told);
    QFETCH(qreal, ratio);
    QFETCH(QMargins, margins);
    manager->tell(told);
    const std::optional<QMargins> frame = licht::frameExtentsOfNewWindows(ratio);
    QVERIFY2(frame, "the manager's answer was not read");
    QCOMPARE(frame->left(), margins.left());
    QCOMPARE(frame->right(), margins.right());
    QCOMPARE(frame->top(), margins.top());
    QCOMPARE(frame->bottom(), margins.bottom());
}

void TestFrameExtents::noFrameWhereNoneIsTold_data()
{
    QTest::addColumn<WhyNoFrame>("why");
    QTest::newRow("the manager does not answer") << WhyNoFrame::notAnswered;
    // A manager that cannot tell the frame beforehand may still set it once the window is
    // mapped: the request is not even sent then.
    QTest::newRow("the manager does not offer to tell") << WhyNoFrame::notOffered;
    // The root's list of what a manager supports stays behind when the manager ends; its
    // check window does not. A window that asked then would wait for nothing.
    QTest::newRow("the manager's check window is gone") << WhyNoFrame::managerGone;
}

void TestFrameExtents::noFrameWhereNoneIsTold()
{
    QFETCH(WhyNoFrame, why);
    manager->tell({3, 7, 19, 5});
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const xcb_atom_t check = atom(connection_, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = atom(connection_, "_NET_SUPPORTED");
    // The manager as it was, for the rows after this one, however this one ends.
    struct Property
    {
        xcb_atom_t name;
        xcb_atom_t type;
        std::vector<uint32_t> values;
    };
    struct Restore
    {
        xcb_connection_t* connection;
        xcb_window_t root;
        std::vector<Property> properties;
        ~Restore()
        {
            for (const Property& p : properties)
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, p.name, p.type, 32,
                                    uint32_t(p.values.size()), p.values.data());
            sync(connection);
            manager->answer(true);
        }
    } restore{connection_,
              root,
              {{check, XCB_ATOM_WINDOW, cardinals(connection_, root, check, XCB_ATOM_WINDOW)},
               {supported, XCB_ATOM_ATOM, cardinals(connection_, root, supported, XCB_ATOM_ATOM)}}};
    QCOMPARE(restore.properties[0].values.size(), std::size_t(1));

    switch (why) {
    case WhyNoFrame::notAnswered:
        manager->answer(false);
        break;
    case WhyNoFrame::notOffered: {
        const xcb_atom_t other = atom(connection_, "_NET_FRAME_EXTENTS");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32,
                            1, &other);
        break;
    }
    case WhyNoFrame::managerGone: {
        const xcb_window_t gone = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, gone, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_destroy_window(connection_, gone);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1,
                            &gone);
        break;
    }
    }
    sync(connection_);
    const std::optional<QMargins> frame = licht::frameExtentsOfNewWindows(1.0);
    QVERIFY2(!frame, "a frame was read where none was told");
}

void TestFrameExtents::windowOpensByItsFrame_data()
{
    QTest::addColumn<FrameExtents>("told");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("frame");

    // The screen is 1280 x 1024 pixels, 640 x 512 of the program's at scale 2 and 853 x 683
    // at 1.5. At its layout position 1018,128 the window sticks out on the right at every
    // scale (at 1.5 and 2 the position is off the screen altogether), so it is fitted by
    // the frame's width, and at scale 2 also by its height. Above 1 the frame is counted
    // two pixels larger each way, for the toolkit's rounding of it.
    const QSize built(313, 409);
    const QStringList none;
    const QStringList sizeOnly = {QStringLiteral("-qwindowgeometry"), QStringLiteral("400x450")};
    const QSize given(400, 450);
    const std::tuple<FrameExtents, qreal, QStringList, QMargins, QSize, QPoint> rows[] = {
        // 1280 - (313 + 3 + 7) = 957.
        {{3, 7, 19, 5}, 1.0, none, QMargins(3, 19, 7, 5), built, QPoint(957, 128)},
        // 1280 - (400 + 10) = 870; the client area 3 and 19 pixels into the frame.
        {{3, 7, 19, 5}, 1.0, sizeOnly, QMargins(3, 19, 7, 5), given, QPoint(870, 128)},
        {{7, 3, 5, 19}, 1.0, sizeOnly, QMargins(7, 5, 3, 19), given, QPoint(870, 128)},
        // 640 - (313 + 2 + 4 + 2) = 319, 512 - (409 + 10 + 3 + 2) = 88.
        {{3, 7, 19, 5}, 2.0, none, QMargins(2, 10, 4, 3), built, QPoint(319, 88)},
        // 640 - (400 + 6 + 2) = 232, 512 - (450 + 13 + 2) = 47.
        {{3, 7, 19, 5}, 2.0, sizeOnly, QMargins(2, 10, 4, 3), given, QPoint(232, 47)},
        // 853 - (313 + 2 + 5 + 2) = 531.
        {{3, 7, 19, 5}, 1.5, none, QMargins(2, 13, 5, 4), built, QPoint(531, 128)},
        // 853 - (400 + 7 + 2) = 444.
        {{3, 7, 19, 5}, 1.5, sizeOnly, QMargins(2, 13, 5, 4), given, QPoint(444, 128)},
    };
    for (const auto& [told, ratio, arguments, margins, client, frame] : rows)
        QTest::addRow("%s at %g%s", named(told).constData(), ratio,
                      arguments.isEmpty() ? "" : qPrintable(QLatin1String(", ") + arguments.last()))
            << told << ratio << arguments << margins << client << frame;
}

void TestFrameExtents::windowOpensByItsFrame()
{
    // The window opens with its frame's corner where the frame, as the manager told it,
    // fits on the screen. A size given alone keeps that place: the window's client area is
    // then asked for where the frame puts it, its corner the frame's left and top borders
    // into the frame, since not every manager takes the frame's corner as such once the
    // window is mapped.
    QFETCH(FrameExtents, told);
    QFETCH(qreal, ratio);
    QFETCH(QStringList, arguments);
    QFETCH(QMargins, margins);
    QFETCH(QSize, client);
    QFETCH(QPoint, frame);
    manager->tell(told);
    manager->takeMapped();
    const std::size_t heardBefore = manager->heard().size();

    QTemporaryDir home;
    QVERIFY(home.isValid());
    Running licht;
    start(licht, displayName, ratio, arguments, home.path());
    QVERIFY2(licht.process.waitForStarted(), qPrintable(licht.process.errorString()));

    // The program maps one window, its own.
    const std::vector<xcb_window_t> mapped = mappedBy(*manager, licht);
    QCOMPARE(licht.process.state(), QProcess::Running);
    QCOMPARE(mapped.size(), std::size_t(1));

    // A size given alone reaches the window as it shows, after it was placed by its layout
    // size: what the program asks for after that is waited for.
    const QPoint frameAt(qRound(frame.x() * ratio), qRound(frame.y() * ratio));
    const QPoint clientAt(qRound((frame.x() + margins.left()) * ratio),
                          qRound((frame.y() + margins.top()) * ratio));
    std::optional<RequestedPlace> asked;
    auto settled = [&] {
        asked = requestedPlaceOf(connection_, mapped.front());
        return asked && QSize(qRound(asked->client.width() / ratio),
                              qRound(asked->client.height() / ratio)) == client;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    if (!arguments.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT((asked = requestedPlaceOf(connection_, mapped.front())) &&
                                      asked->client.topLeft() == clientAt,
                                  qPrintable(asked ? describe(*asked) : QString()), 5000);
    QVERIFY(asked);
    const QString seen = describe(*asked);

    // Where a manager puts the frame: at the position asked for, or around the client area
    // asked for there.
    const QPoint clientIndependent = independent(asked->client.topLeft(), ratio);
    const QPoint frameCorner = asked->framePosition
                                   ? clientIndependent
                                   : clientIndependent - QPoint(margins.left(), margins.top());
    QVERIFY2(frameCorner == frame, qPrintable(seen));
    if (asked->framePosition)
        QVERIFY2(asked->client.topLeft() == frameAt, qPrintable(seen));

    // The window does not fit at its layout position with any frame on this screen, at any
    // scale: the manager is asked for the frame, once, whether or not a size was given.
    QVERIFY(caughtUp(*manager, connection_, mapped.front()));
    QCOMPARE(frameQuestions(*manager, heardBefore), 1);
}

void TestFrameExtents::framedWindowStays_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QPoint>("moved");
    QTest::addColumn<QPoint>("frame");

    // The manager frames the window with the borders 3 7 19 5 that it told beforehand, at
    // scale 1. The window asked for its frame at 957,128, where it fits (1280 - (313 + 10)),
    // and the manager's policy puts it elsewhere; or the user typed where it goes, and the
    // manager frames it exactly there, though it sticks out of the screen on the right and at
    // the bottom. Each time the window stays: the manager's place and the user's are theirs.
    const QStringList none;
    const QStringList typed = {QStringLiteral("-qwindowgeometry"), QStringLiteral("+1100+700")};
    QTest::newRow("moved down by the manager") << none << QPoint(0, 100) << QPoint(957, 228);
    QTest::newRow("moved up by the manager") << none << QPoint(0, -90) << QPoint(957, 38);
    QTest::newRow("moved left by the manager") << none << QPoint(-200, 0) << QPoint(757, 128);
    QTest::newRow("typed +1100+700, framed there") << typed << QPoint() << QPoint(1100, 700);
}

void TestFrameExtents::framedWindowStays()
{
    QFETCH(QStringList, arguments);
    QFETCH(QPoint, moved);
    QFETCH(QPoint, frame);
    const FrameExtents told = {3, 7, 19, 5};
    manager->tell(told);
    manager->takeMapped();
    manager->frameNewWindows(moved);
    struct Unframe
    {
        ~Unframe() { manager->frameNewWindows(std::nullopt); }
    } unframe;

    QTemporaryDir home;
    QVERIFY(home.isValid());
    Running licht;
    start(licht, displayName, 1.0, arguments, home.path());
    QVERIFY2(licht.process.waitForStarted(), qPrintable(licht.process.errorString()));

    const std::vector<xcb_window_t> mapped = mappedBy(*manager, licht);
    QCOMPARE(licht.process.state(), QProcess::Running);
    QCOMPARE(mapped.size(), std::size_t(1));
    const xcb_window_t window = mapped.front();
    const xcb_window_t frameWindow = manager->frameOf(window);
    QVERIFY(frameWindow != XCB_WINDOW_NONE);

    // Whatever the window does about its new place it does as it hears of it, from its event
    // loop. The manager told it where it stands before it counted the window as mapped: once
    // the program has caught up after that, the manager has carried out every move the window
    // asked for on hearing it.
    QVERIFY(caughtUp(*manager, connection_, window));
    const auto geometry = own(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, frameWindow), nullptr));
    QVERIFY(geometry);
    QCOMPARE(QPoint(geometry->x, geometry->y), frame);
    QCOMPARE(licht.process.state(), QProcess::Running);
}

void TestFrameExtents::frameAskedWhereItCanMatter_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("askedBeforeMap");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QRect>("client");
    QTest::addColumn<bool>("frameCorner");

    // The window's layout position is 1018,128 and its client area 313 x 409. Where the
    // screen's free area leaves room for any frame around it, a manager that offers to tell
    // its frame and then says nothing (stopped, or busy starting) must not hold up the map:
    // the window is mapped without having asked. Where the frame may not fit, it is asked for
    // once, and the window is placed by what the manager tells (3 7 19 5) or, told nothing,
    // by its client area alone. The largest frame counted on is 32 pixels at the sides and the
    // bottom and 96 at the top: the window has room for it where the free area reaches
    // 1018 + 32 + 313 + 32 = 1395 across and 128 + 96 + 409 + 32 = 665 down.
    struct Row
    {
        const char* name;
        QSize screen;
        QRect workArea; // none: the whole screen is free
        QStringList arguments;
        bool answers;
        bool askedBeforeMap;
        bool asked;
        QRect client;     // where the window's client area is asked for
        bool frameCorner; // whether that position is asked for as the frame's corner
    };
    const QStringList none;
    const QStringList sizeOnly = {QStringLiteral("-qwindowgeometry"), QStringLiteral("400x450")};
    const QSize built(313, 409);
    const QSize given(400, 450);
    const Row rows[] = {
        {"room to spare, silent manager", QSize(1920, 1200), QRect(), none, false, false, false,
         QRect(QPoint(1018, 128), built), true},
        {"room to spare, answering manager", QSize(1920, 1200), QRect(), none, true, false, false,
         QRect(QPoint(1018, 128), built), true},
        // 1280 - (313 + 3 + 7) = 957; told nothing, 1280 - 313 = 967.
        {"narrow screen, answering manager", QSize(1280, 1024), QRect(), none, true, true, true,
         QRect(QPoint(957, 128), built), true},
        {"narrow screen, silent manager", QSize(1280, 1024), QRect(), none, false, true, true,
         QRect(QPoint(967, 128), built), true},
        // Wide enough, but short: 560 - (409 + 19 + 5) = 127.
        {"short screen, answering manager", QSize(1920, 560), QRect(), none, true, true, true,
         QRect(QPoint(1018, 127), built), true},
        // At the edge of room for any frame: the frame told fits either way.
        {"room for the largest frame exactly, silent manager", QSize(1395, 665), QRect(), none,
         false, false, false, QRect(QPoint(1018, 128), built), true},
        {"a pixel too narrow for the largest frame, answering manager", QSize(1394, 665), QRect(),
         none, true, true, true, QRect(QPoint(1018, 128), built), true},
        {"a pixel too short for the largest frame, answering manager", QSize(1395, 664), QRect(),
         none, true, true, true, QRect(QPoint(1018, 128), built), true},
        // The screen has room for any frame, the area the manager leaves free does not: a
        // panel 48 pixels high along the bottom, or 64 pixels wide along the right.
        {"room on the screen, not above a panel, answering manager", QSize(1920, 700),
         QRect(0, 0, 1920, 652), none, true, true, true, QRect(QPoint(1018, 128), built), true},
        {"room on the screen, not beside a panel, silent manager", QSize(1440, 1200),
         QRect(0, 0, 1376, 1200), none, false, true, true, QRect(QPoint(1018, 128), built), true},
        // A size given alone: the window is placed by the frame for the size given, its client
        // area asked for where that frame puts it (static gravity), which needs the frame also
        // where the layout size had room for any. Asked before the map or after it, the
        // manager is asked once: 1280 - (400 + 3 + 7) = 870, the client area at 873,147; told
        // nothing, the frame's corner at 1280 - 400 = 880; with room, 1018 + 3, 128 + 19.
        {"narrow screen, size given, answering manager", QSize(1280, 1024), QRect(), sizeOnly, true,
         true, true, QRect(QPoint(873, 147), given), false},
        {"narrow screen, size given, silent manager", QSize(1280, 1024), QRect(), sizeOnly, false,
         true, true, QRect(QPoint(880, 128), given), true},
        {"room to spare, size given, answering manager", QSize(1920, 1200), QRect(), sizeOnly, true,
         false, true, QRect(QPoint(1021, 147), given), false},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.screen << row.workArea << row.arguments << row.answers
                                << row.askedBeforeMap << row.asked << row.client << row.frameCorner;
}

void TestFrameExtents::frameAskedWhereItCanMatter()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, workArea);
    QFETCH(QStringList, arguments);
    QFETCH(bool, answers);
    QFETCH(bool, askedBeforeMap);
    QFETCH(bool, asked);
    QFETCH(QRect, client);
    QFETCH(bool, frameCorner);

    // A server and a manager of this row's own, for its screen's size.
    XServer server;
    FakeManager fake;
    QByteArray failure;
    const std::optional<QByteArray> display = server.start(failure, screen);
    QVERIFY2(display, failure.constData());
    QVERIFY2(fake.start(*display, failure), failure.constData());
    fake.tell({3, 7, 19, 5});
    fake.answer(answers);
    if (!workArea.isNull())
        fake.reserve(workArea);
    xcb_connection_t* connection = xcb_connect(display->constData(), nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    QVERIFY(!xcb_connection_has_error(connection));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    Running licht;
    start(licht, *display, 1.0, arguments, home.path());
    QVERIFY2(licht.process.waitForStarted(), qPrintable(licht.process.errorString()));

    const std::vector<xcb_window_t> mapped = mappedBy(fake, licht);
    QCOMPARE(licht.process.state(), QProcess::Running);
    QCOMPARE(mapped.size(), std::size_t(1));

    // The window at its place.
    std::optional<RequestedPlace> placed;
    QTRY_VERIFY2_WITH_TIMEOUT((placed = requestedPlaceOf(connection, mapped.front())) &&
                                  placed->client == client,
                              qPrintable(placed ? describe(*placed) : QString()), 10000);
    QVERIFY2(placed->framePosition == frameCorner, qPrintable(describe(*placed)));

    // What the manager heard, up to the map and afterwards, until the program has done all it
    // does on showing: each question a silent manager is waited for.
    QVERIFY(caughtUp(fake, connection, mapped.front()));
    using Heard = FakeManager::Heard;
    const std::vector<Heard> heard = fake.heard();
    const auto map = std::find(heard.begin(), heard.end(), Heard::mapRequest);
    QVERIFY(map != heard.end());
    QCOMPARE(std::count(heard.begin(), map, Heard::frameRequest), askedBeforeMap ? 1 : 0);
    QCOMPARE(frameQuestions(fake), asked ? 1 : 0);
}

void TestFrameExtents::typedPlaceKeptOnceFramed()
{
    // This process's first window opens where the user typed (main), though its frame sticks
    // out of the screen at the right and the bottom, and the manager frames it there. The
    // window hears of its place once before it is framed, as the manager maps it, and once
    // after; only the second tells it its frame. The manager holds the map until the window
    // has heard all of the first, so that the window cannot take in its place unframed and its
    // frame together; then the window must not move itself once it knows its frame: the place
    // is the user's.
    manager->tell({3, 7, 19, 5});
    manager->takeMapped();
    manager->frameNewWindows(QPoint());
    manager->holdMaps(true);
    struct Restore
    {
        ~Restore()
        {
            manager->holdMaps(false);
            manager->letThrough();
            manager->frameNewWindows(std::nullopt);
        }
    } restore;

    licht::PlacedWindow window(QPoint(1018, 128));
    window.resize(313, 409);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(manager->waiting(), std::size_t(1), 10000);
    caughtUpHere();
    QCOMPARE(window.frameGeometry(), QRect(typedHere, QSize(313, 409)));

    manager->letThrough();
    std::vector<xcb_window_t> framed;
    auto mapped = [&framed] {
        const std::vector<xcb_window_t> more = manager->takeMapped();
        framed.insert(framed.end(), more.begin(), more.end());
        return !framed.empty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(mapped(), 10000);
    caughtUpHere();
    QCOMPARE(window.frameGeometry().size(), QSize(313 + 3 + 7, 409 + 19 + 5));
    QCOMPARE(window.frameGeometry().topLeft(), typedHere);
    QCOMPARE(window.pos(), typedHere);
}

int main(int argc, char* argv[])
{
    const bool required = qgetenv("LICHT_REQUIRE_TOOLS") == "1";
    auto notRun = [required](const QByteArray& why) {
        std::printf("tst_frameextents: %s\n", why.constData());
        return required ? 1 : 77;
    };
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return notRun("missing Xvfb (tools/setup.sh test installs it)");

    XServer server;
    FakeManager fake;
    QByteArray failure;
    const std::optional<QByteArray> display = server.start(failure);
    if (!display)
        return notRun(failure);
    if (!fake.start(*display, failure))
        return notRun(failure);
    displayName = *display;
    manager = &fake;

    // This process asks for the frame itself, on the private server at scale 1.
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_SCALE_FACTOR",
                             "QT_SCREEN_SCALE_FACTORS", "QT_QPA_PLATFORMTHEME"})
        qunsetenv(name);
    qputenv("DISPLAY", *display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", noBus);
    qputenv("NO_AT_BRIDGE", "1");
    // The position typed for this process's own first window, as a user gives it on the
    // command line; the application takes it out again before the test reads what is left.
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray option("-qwindowgeometry");
    QByteArray typed =
        '+' + QByteArray::number(typedHere.x()) + '+' + QByteArray::number(typedHere.y());
    arguments.insert(arguments.begin() + 1, {option.data(), typed.data()});
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    int status = 0;
    {
        QApplication app(count, arguments.data());
        TestFrameExtents test;
        status = QTest::qExec(&test, count, arguments.data());
    }
    fake.stop();
    server.stop();
    return status;
}

#include "tst_frameextents.moc"
