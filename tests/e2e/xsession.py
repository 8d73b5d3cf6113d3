"""A private X display for driving the real `licht` program as a person would.

Starts Xvfb (and, on request, openbox) or a headless weston, starts `licht` in a working
folder of our own, finds its windows by title, reads screen pixels and sends input through
XTEST (xdotool). Everything started here runs in a process group of its own that is killed
on the way out, and dies with this process should that be killed first. Importing it only
defines names; a script names XLIB among the modules it needs (the need_tools fixture).

The end-to-end scripts, the package test (tests/tst_package.py) and the benchmarks
(bench/run_bench.py) all run their display servers and programs through this module.
"""

import contextlib
import functools
import os
import select
import shutil
import subprocess
import tempfile
import time

# Failures, waits and process groups are the harness's; the package test and the benchmarks
# reach the ones they use through this module.
from harness import WAIT, Failure, Fatal, child_setup, stop_group, wait_until  # noqa: F401

try:
    from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol
    from Xlib.ext import xtest
except ImportError:  # need_tools names it; importing this module only defines names
    X = Xatom = xdisplay = xerror = protocol = xtest = None

SCREEN = "1600x900x24"
# A session bus address where none listens: a program started with it runs without a bus
# instead of having libdbus start one that outlives the test.
NO_BUS = "unix:path=/nonexistent/licht-e2e-no-bus"

# GNOME's and KDE's managers run in a desktop session: a session bus whose activation
# environment carries the display, so that the services they start through it (KDE's global
# shortcuts, GNOME's settings) reach the same X server; kwin_x11 waits for them and hangs
# without. The bus is their own and ends with them.
ON_DESKTOP_BUS = ["dbus-run-session", "--", "sh", "-c",
                  'dbus-update-activation-environment DISPLAY && exec "$@"', "sh"]

# The window managers the cases run under, as started on one of our servers. xfwm4 reads its
# settings through xfconf, which it reaches on a session bus: it gets one of its own, which
# ends with it. mutter runs as GNOME's X11 window manager, kwin_x11 is KDE's.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
    "metacity": ["metacity", "--sm-disable", "--no-composite"],
    "mutter": ON_DESKTOP_BUS + ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin_x11": ON_DESKTOP_BUS + ["kwin_x11", "--replace"],
}
# The managers of the two largest desktops, which come with much of their desktop.
DESKTOP_WINDOW_MANAGERS = ("mutter", "kwin_x11")
# The option that makes a manager that is also a Wayland compositor run on an X server. Since
# GNOME 49 mutter may be built without X11 (Debian's mutter 51 is): it then has no such option.
X11_OPTIONS = {"mutter": "--x11"}


@functools.lru_cache(maxsize=None)
def wm_unavailable(name):
    """Why the window manager `name` (one of WINDOW_MANAGERS) cannot run on an X server here,
    None where it can or where that cannot be told. A manager that needs an option for it is
    asked for its options (--help) and must list that one."""
    option = X11_OPTIONS.get(name)
    if option is None or shutil.which(name) is None:
        return None
    try:
        done = subprocess.run([name, "--help"], env=session_env(tempfile.gettempdir()),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=WAIT, check=False)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0:
        return None  # it says nothing of its options: the row runs and tells
    listed = set()
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        # "  -r, --replace    Replace ...", "  --display=DISPLAY  X Display to use"
        listed.update(word.split("=", 1)[0] for word in line.replace(",", " ").split()
                      if word.startswith("--"))
    if option in listed:
        return None
    return "%s cannot run on an X server: it was built without X11 (its --help lists no %s)" % (
        name, option)


# What this module drives the X servers with, as a script names it to need_tools.
XLIB = ("Xlib", "python3-xlib")


def session_env(home):
    """The environment of a program on one of our display servers: ours, less any desktop's
    display, session, session bus, accessibility bus, theme, style, scaling or language (the
    colours, sizes and words are the toolkit's and the screen reader's own), with `home` as
    its home and every per-user folder below it. The machine's fonts stay as the machine
    has them, and so does a font configuration of the user's own (FONTCONFIG_FILE): the
    tests read which family the toolkit makes of them.

    The session bus is the tests' own where they run on one (conftest.py's own_session_bus),
    else none: a program that found the desktop's bus would meet the desktop's screen
    reader, and where no bus is given libdbus would start one that outlives the test."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "WAYLAND_", "XDG_", "GTK_", "GDK_", "LC_")) and
           key not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DESKTOP_SESSION",
                       "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE",
                       "LANG", "LANGUAGE")}
    if os.environ.get("LICHT_E2E_OWN_BUS") == "1" and "DBUS_SESSION_BUS_ADDRESS" in os.environ:
        env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = NO_BUS
    env.update(HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_STATE_HOME=os.path.join(home, "state"), LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return env


def _private_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    os.chmod(folder, 0o700)  # libwayland and Qt refuse a runtime folder others can enter
    return folder


class XServer:
    """Xvfb on a free display number, plus an optional window manager."""

    def __init__(self, screen=SCREEN, dpi=None):
        # screen: WIDTHxHEIGHTxDEPTH. dpi: the desktop's Xft.dpi, which Qt reads from the
        # server's resources to choose its scale factor (the server keeps them while it
        # runs, as it is started with -noreset).
        self.screen = screen
        self.dpi = dpi
        self.proc = None
        self.wm = None
        self.wm_name = None
        self.name = None
        self.disp = None
        self.home = _private_folder("licht-e2e-home-")

    def start(self):
        rfd, wfd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(wfd), "-screen", "0", self.screen, "-nolisten",
                 "tcp", "-noreset"],
                pass_fds=(wfd,),
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                preexec_fn=child_setup,
            )
            os.close(wfd)
            wfd = -1
            number = b""
            deadline = time.monotonic() + WAIT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([rfd], [], [], left)[0]:
                    raise Failure("Xvfb did not report a display number")
                chunk = os.read(rfd, 16)
                if not chunk:
                    raise Failure("Xvfb ended before it reported a display")
                number += chunk
        finally:
            os.close(rfd)
            if wfd >= 0:
                os.close(wfd)
        self.name = ":" + number.decode().strip()
        self.disp = xdisplay.Display(self.name)
        self.root = self.disp.screen().root
        # A held key stays one press: the server's auto-repeat would otherwise turn it into
        # presses and releases after a moment, and a check of what a held key does would
        # depend on how quickly it runs.
        self.disp.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self.disp.sync()
        if self.dpi is not None:
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {self.dpi}\n".encode(),
                           env=self.env(), check=True, timeout=WAIT)
        return self

    def env(self):
        return dict(session_env(self.home), DISPLAY=self.name)

    def atom(self, name):
        return self.disp.intern_atom(name)

    # --- window manager -------------------------------------------------------------
    def wm_running(self):
        # The property on the root stays behind when the manager ends; its window does not.
        prop = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW)
        if not prop or not prop.value[0]:
            return False
        try:
            self.disp.create_resource_object("window", prop.value[0]).get_geometry()
            return True
        except xerror.XError:
            return False

    def start_wm(self, name="openbox", args=()):
        """Starts one of WINDOW_MANAGERS, with `args` added to its command line, and waits
        until it manages the screen."""
        env = dict(self.env(), NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS=NO_BUS)
        if name == "fluxbox":
            # Debian's style has fluxbox set the desktop's background through fbsetbg, which
            # on a bare server opens a message window over whatever is on the screen. It
            # finds a stand-in here that does nothing; fluxbox replaces a resource file of
            # ours with its own, so the style cannot be changed instead.
            tools = os.path.join(self.home, "fluxbox-tools")
            os.makedirs(tools, exist_ok=True)
            stand_in = os.path.join(tools, "fbsetbg")
            with open(stand_in, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(stand_in, 0o755)
            env["PATH"] = tools + os.pathsep + env.get("PATH", os.defpath)
        self.wm = subprocess.Popen(
            [*WINDOW_MANAGERS[name], *args], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=child_setup)
        self.wm_name = name

        def managing():
            # A manager that ended before it managed the screen will not: it is told at once.
            if self.wm_running():
                return True
            if self.wm.poll() is not None:
                raise Fatal("%s ended with status %s before it managed the screen"
                            % (name, self.wm.returncode))
            return False

        wait_until("%s to manage the screen" % name, managing)

    def stop_wm(self):
        stop_group(self.wm)
        self.wm = None
        # The check window goes with the manager; wait so the next program sees no manager.
        wait_until("%s to leave" % self.wm_name, lambda: not self.wm_running())
        # What it said of the screen stays on the root (a task bar's work area, what it
        # supports), where the next manager or program would take it for the truth.
        for prop in self.root.list_properties():
            if self.disp.get_atom_name(prop).startswith(("_NET_", "_WIN_")):
                self.root.delete_property(prop)
        self.disp.sync()

    def work_area(self):
        """The screen's free area as (x, y, width, height): what the window manager leaves
        beside its panels, the whole screen without one."""
        prop = self.root.get_full_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL)
        if prop and len(prop.value) >= 4:
            return tuple(prop.value[:4])
        geo = self.root.get_geometry()
        return 0, 0, geo.width, geo.height

    def stop(self):
        with contextlib.suppress(Exception):
            stop_group(self.wm)
        with contextlib.suppress(Exception):
            if self.disp:
                self.disp.close()
        stop_group(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)

    # --- windows --------------------------------------------------------------------
    def _title(self, win):
        prop = win.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if prop and prop.value:
            return prop.value.decode("utf-8", "replace")
        prop = win.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        return prop.value.decode("latin-1") if prop and prop.value else ""

    def _pid(self, win):
        prop = win.get_full_property(self.atom("_NET_WM_PID"), Xatom.CARDINAL)
        return prop.value[0] if prop and len(prop.value) else None

    def windows(self, pid):
        """The viewable top-level windows of a process: {title: window}."""
        return dict(self.top_levels(pid))

    def top_levels(self, pid):
        """The viewable top-level windows of a process as (title, window), all of them even
        where two share a title."""
        found = []

        def walk(win, depth):
            try:
                children = win.query_tree().children
            except xerror.XError:
                return
            for child in children:
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    if self._pid(child) == pid:
                        found.append((self._title(child), child))
                    elif depth < 2:  # a window manager's frames hold the clients
                        walk(child, depth + 1)
                except xerror.XError:
                    continue  # went away while we looked

        walk(self.root, 0)
        return found

    def frame(self, win):
        """The window with its decoration as (x, y, width, height): as the window manager
        says it has framed the window (_NET_FRAME_EXTENTS), which leaves out the invisible
        borders some managers grab for resizing; without that, the window's ancestor right
        below the root."""
        extents = win.get_full_property(self.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        if self.wm is not None and extents and len(extents.value) == 4:
            left, right, top, bottom = extents.value
            x, y = self.origin(win)
            w, h = self.size(win)
            return x - left, y - top, w + left + right, h + top + bottom
        while True:
            parent = win.query_tree().parent
            if parent == self.root:
                break
            win = parent
        geo = win.get_geometry()
        border = geo.border_width
        return geo.x, geo.y, geo.width + 2 * border, geo.height + 2 * border

    def screenshot(self, folder, name):
        """The whole screen as folder/NAME.png, where NAME is `name` in letters and digits;
        for a failure's record, so it fails quietly itself. Returns the file's path."""
        shot = os.path.join(folder, "".join(c if c.isalnum() else "_" for c in name)) + ".png"
        subprocess.run(["import", "-window", "root", shot], env=self.env(), timeout=30,
                       check=False)
        return shot

    def origin(self, win):
        pos = self.root.translate_coords(win, 0, 0)
        return pos.x, pos.y

    def size(self, win):
        geo = win.get_geometry()
        return geo.width, geo.height

    def grab(self, x, y, w, h):
        return Picture(self.root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data, x, y, w, h)

    def pixel(self, x, y):
        """The screen's pixel at (x, y) as (r, g, b)."""
        return self.grab(x, y, 1, 1).at(x, y)

    # --- maps, for timing a start-up -------------------------------------------------
    def watch_maps(self):
        """Has every window mapped right below the root reported to us from now on: without
        a window manager, every top-level window."""
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.disp.sync()

    def drain(self):
        """Forgets the events that came so far."""
        while self.disp.pending_events():
            self.disp.next_event()

    def wait_for_map(self, pid, title, deadline):
        """Waits for the MapNotify of pid's window titled `title` (watch_maps() first), until
        time.perf_counter() reaches deadline. Returns the perf_counter() reading taken as the
        event was read, and the window."""
        while True:
            while self.disp.pending_events():
                event = self.disp.next_event()
                if event.type != X.MapNotify:
                    continue
                seen = time.perf_counter()
                try:
                    if self._pid(event.window) == pid and self._title(event.window) == title:
                        return seen, event.window
                except xerror.XError:
                    continue  # gone already
            remaining = deadline - time.perf_counter()
            if remaining <= 0:
                raise Failure("no window titled %r mapped by %d" % (title, pid))
            select.select([self.disp.fileno()], [], [], remaining)

    def release_everything(self):
        """Lets go of every mouse button and key still held, say by a case that failed
        half-way, so that the next case starts from a mouse and keyboard at rest."""
        mask = self.root.query_pointer().mask
        for button, bit in ((1, X.Button1Mask), (2, X.Button2Mask), (3, X.Button3Mask),
                            (4, X.Button4Mask), (5, X.Button5Mask)):
            if mask & bit:
                xtest.fake_input(self.disp, X.ButtonRelease, button)
        for index, byte in enumerate(self.disp.query_keymap()):
            for bit in range(8):
                if byte & (1 << bit):
                    xtest.fake_input(self.disp, X.KeyRelease, index * 8 + bit)
        self.disp.sync()

    def delete_window(self, win):
        """What a window manager does when the user clicks the close box."""
        self.client_message(win, "WM_PROTOCOLS",
                            [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])

    def client_message(self, win, kind, values):
        """Sends the window's owner a client message of the type named `kind`, with five
        32-bit values."""
        event = protocol.event.ClientMessage(window=win, client_type=self.atom(kind),
                                             data=(32, values))
        win.send_event(event)
        self.disp.flush()

    def selection_text(self, name="PRIMARY", timeout=2.0):
        """Asks a selection's owner for its text, as a program pasting it would."""
        selection = self.atom(name)
        if not self.disp.get_selection_owner(selection):
            return None
        target = self.atom("UTF8_STRING")
        prop = self.atom("LICHT_E2E_PASTE")
        win = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        try:
            win.convert_selection(selection, target, prop, X.CurrentTime)
            self.disp.flush()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                while self.disp.pending_events():
                    event = self.disp.next_event()
                    if event.type == X.SelectionNotify and event.requestor == win:
                        if event.property == X.NONE:
                            return None
                        data = win.get_full_property(prop, X.AnyPropertyType)
                        return data.value.decode("utf-8", "replace") if data else None
                time.sleep(0.02)
            return None
        finally:
            win.destroy()
            self.disp.flush()


class Weston:
    """A headless weston with a runtime folder and a socket of its own, for programs that
    speak Wayland. protocol_log: they write libwayland's log of every request and event to
    their stderr (WAYLAND_DEBUG)."""

    def __init__(self, protocol_log=False):
        self.proc = None
        self.protocol_log = protocol_log
        self.runtime = _private_folder("licht-wayland-")
        self.socket = "licht-e2e-0"
        self.log = os.path.join(self.runtime, "weston.log")

    def start(self):
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                 "--no-config", "--idle-time=0"],
                env=session_env(self.runtime), stdin=subprocess.DEVNULL, stdout=log,
                stderr=log, preexec_fn=child_setup)
        path = os.path.join(self.runtime, self.socket)

        def ready():
            if self.proc.poll() is not None:
                raise Fatal("weston ended with status %s:\n%s"
                            % (self.proc.returncode, self.weston_log()))
            return os.path.exists(path)

        wait_until("weston's socket", ready)
        return self

    def env(self):
        """What a program is started with: this compositor and Qt's Wayland plugin."""
        env = dict(session_env(self.runtime), WAYLAND_DISPLAY=self.socket,
                   QT_QPA_PLATFORM="wayland")
        if self.protocol_log:
            env["WAYLAND_DEBUG"] = "1"
        return env

    def weston_log(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        stop_group(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Picture:
    """A rectangle of the screen, 32 bits a pixel (Xvfb's depth 24 is stored as BGRX)."""

    def __init__(self, data, x, y, w, h):
        self.data, self.x, self.y, self.w, self.h = data, x, y, w, h

    def at(self, x, y):
        """The pixel at screen position (x, y) as (r, g, b)."""
        i = ((y - self.y) * self.w + (x - self.x)) * 4
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
        return r, g, b

    def pixels(self):
        """Every pixel as (r, g, b), row by row."""
        d = self.data
        return [(d[i + 2], d[i + 1], d[i]) for i in range(0, self.w * self.h * 4, 4)]


class Input:
    """Mouse and keyboard through xdotool, which speaks XTEST like a real device."""

    def __init__(self, server):
        self.server = server

    def xdotool(self, *args, timeout=None):
        subprocess.run(["xdotool", *map(str, args)], env=self.server.env(), check=True,
                       timeout=WAIT if timeout is None else timeout, stdout=subprocess.DEVNULL)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        if repeat > 1:
            self.xdotool("click", "--repeat", repeat, "--delay", 80, button)
        else:
            self.xdotool("click", button)

    def down(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("mousedown", button)

    def up(self, button=1):
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def clicks_at(self, points, button=1):
        """Quick clicks at several spots, from one xdotool run so no start-up lies between."""
        args = []
        for x, y in points:
            args += ["mousemove", x, y, "click", button, "sleep", 0.05]
        self.xdotool(*args)


class Program:
    """One run of a program, `licht` as a rule, in a working folder of its own.

    name: run a copy under this file name. log: where its output goes (the working folder's
    stderr.txt unless given). env: variables added to the server's environment.
    die_with_us=False starts it without a step of our own between fork and exec, as a
    desktop would: such a step makes Python fork the whole interpreter instead of vforking,
    which costs tens of milliseconds, far more than a start-up measurement may. It still
    gets a process group of its own, but outlives us should we be killed.
    """

    def __init__(self, server, exe, workdir, args=(), name=None, log=None, env=None,
                 die_with_us=True):
        self.server, self.workdir, self.args = server, workdir, list(args)
        self.exe = exe
        if name:  # run a copy under another file name
            self.exe = os.path.join(workdir, name)
            shutil.copy2(exe, self.exe)
        self.proc = None
        self.started = None  # time.perf_counter() right before the process was made
        self.errlog = log or os.path.join(workdir, "stderr.txt")
        self.extra_env = dict(env or {})
        self.die_with_us = die_with_us

    def start(self):
        env = dict(self.server.env(), **self.extra_env)
        setup = dict(preexec_fn=child_setup) if self.die_with_us else dict(start_new_session=True)
        with open(self.errlog, "wb") as err:
            self.started = time.perf_counter()
            self.proc = subprocess.Popen([self.exe, *self.args], cwd=self.workdir, env=env,
                                         stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                         **setup)
        return self

    @property
    def label(self):
        return os.path.basename(self.exe)

    def stderr(self):
        with open(self.errlog, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def alive(self):
        return self.proc.poll() is None

    def window(self, title, timeout=None):
        def probe():
            if not self.alive():
                raise Fatal("%s ended with status %s" % (self.label, self.proc.returncode))
            return self.server.windows(self.proc.pid).get(title)
        return wait_until('a window titled "%s"' % title, probe, timeout)

    def titles(self):
        return set(self.server.windows(self.proc.pid)) if self.alive() else set()

    def wait_exit(self, timeout=None):
        try:
            return self.proc.wait(WAIT if timeout is None else timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end" % self.label) from None

    def stop(self):
        stop_group(self.proc)
