"""The real `licht` program on screens of many sizes and scales, under several window managers,
GNOME's (mutter) and KDE's (kwin_x11) among them.

For every row of the table: the whole window, with its frame and title bar where a window
manager draws them, lies on the screen (a window larger than the screen keeps its top-left
corner there), its client area is 313 x 409 pixels times the scale, a click on "Einschalten"
turns it yellow, and the close box ends the program with status 0. At scale 1 the frame's
corner lands where the window was placed: at its layout position, 1018,128, or, on a screen
too small for that, against the edges of the free area that PUSHED names. Rows beside those: a window manager
started after the program, a window moved after the start, a window manager's rule that
places the window, the error box, and the toolkit's geometry options: the window stays where
they put it.

Rows of one screen size and scale share one X server; each row starts its own window manager.

    python3 -m pytest tst_screens.py --licht /path/to/licht [-k NAME] [--artifacts DIR]

Each row prints where the window stood (-s shows it, -rP after the run).
"""

import functools
import os
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import xsession as xs  # noqa: E402
from expected import BLACK, YELLOW  # noqa: E402
from harness import Failure  # noqa: E402
from window import EXACT, JPEG_TOL, LAKE_Y, RING, WINDOW_POINTS  # noqa: E402

LAYOUT_POS, (CLIENT_W, CLIENT_H) = ex.CLIENT[:2], ex.CLIENT[2:]
# In client coordinates at scale 1:
PICTURE = ex.centre("Image1")
BT_AN = ex.centre("BtAn")


@dataclass
class Screen:
    size: str  # WIDTHxHEIGHT
    wm: str = None  # one of xs.WINDOW_MANAGERS, None for none
    dpi: int = None  # Xft.dpi; None leaves Qt at scale 1
    at: tuple = None  # where the frame's corner must land; at scale 1 it follows from the screen
    case: str = None  # what happens beside the start (CASES); None for a plain start
    args: tuple = ()  # the program's command line
    wants: tuple = LAYOUT_POS  # the place the frame's corner asks for, at scale 1
    client: tuple = (CLIENT_W, CLIENT_H)  # the client area's size at scale 1
    typed: bool = False  # `wants` was typed by the user: kept as given, even off the screen

    @property
    def name(self):
        parts = [self.size]
        if self.dpi:
            parts.append("Xft.dpi %d" % self.dpi)
        parts.append(self.wm or "no window manager")
        if self.case:
            parts.append(self.case)
        if self.args:
            parts.append(" ".join(self.args))
        return ", ".join(parts)

    @property
    def scale(self):
        return (self.dpi or 96) / 96


WMS = [wm for wm in xs.WINDOW_MANAGERS if wm not in xs.DESKTOP_WINDOW_MANAGERS]
# openbox's rule for the program's window (its private rc.xml), and where it puts the frame.
RULE_AT = (40, 60)
RULE = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application title="%s" type="normal">
      <position force="yes"><x>%d</x><y>%d</y></position>
    </application>
  </applications>
</openbox_config>
""" % ((ex.TITLE,) + RULE_AT)
# Where a window moved after the start is moved to, the second move after the first.
MOVES = [(150, 100), (420, 260)]

ROWS = [
    Screen("800x600"),
    Screen("800x600", "openbox"),
    Screen("1024x768"),
    Screen("1280x1024"),
    Screen("1280x1024", "openbox"),
    Screen("1920x1080", at=LAYOUT_POS),
    Screen("1920x1080", "openbox", at=LAYOUT_POS),
    Screen("2560x1440", "openbox", dpi=144, at=(1527, 192)),
    Screen("2560x1440", "openbox", dpi=192),
    Screen("1600x900", at=LAYOUT_POS),
    # A scale that does not divide the pixels evenly, where the window must move on both axes,
    # and a window taller than the screen.
    Screen("1024x768", "openbox", dpi=144),
    Screen("1024x768", dpi=120),
    Screen("800x600", "openbox", dpi=192),
]
# Every window manager on a large, a middle and a small screen: 640x400 is smaller than the
# window with its frame, and icewm's task bar takes part of it.
ROWS += [Screen(size, wm) for size in ("1600x900", "1024x768", "640x400") for wm in WMS]
ROWS += [
    Screen("1600x900", "openbox", case="window manager started later"),
    # Fitted only once framed: at a scale of 1.5, where the window must move up.
    Screen("1024x768", "openbox", dpi=144, case="window manager answering late"),
    Screen("1024x768", "openbox", case="window manager answering late"),
    Screen("1024x768", "openbox", case="moved twice"),
    Screen("1024x768", "icewm", case="moved twice"),
    Screen("1600x900", "openbox", case="placed by a rule", at=RULE_AT),
    Screen("1600x900", "openbox", case="error box"),
    Screen("640x400", "icewm", case="error box"),
    # GNOME's and KDE's own managers where the place matters: the window, at its layout
    # position, sticks out of the right edge of a 1280- or 1024-wide screen and must be
    # fitted by its frame; at a scale of 1.5 also on the bottom; and the box over it.
    *[Screen(size, wm, dpi=dpi) for wm in xs.DESKTOP_WINDOW_MANAGERS
      for size, dpi in (("1280x1024", None), ("1024x768", None), ("1024x768", 144))],
    *[Screen("1280x1024", wm, case="error box") for wm in xs.DESKTOP_WINDOW_MANAGERS],
    # The toolkit's geometry options: a position given there is the user's, and the frame's
    # corner lands there as typed, also where the window then sticks out of the screen; a
    # size alone keeps the frame's corner at the layout place, fitted as that is.
    Screen("1600x900", "openbox", args=("-qwindowgeometry", "+100+50"), wants=(100, 50),
           typed=True),
    Screen("1600x900", "icewm", args=("-geometry", "+200+150"), wants=(200, 150), typed=True),
    Screen("1024x768", args=("-geometry", "+50+60"), wants=(50, 60), typed=True),
    Screen("1280x1024", args=("-qwindowgeometry", "+1100+700"), wants=(1100, 700), typed=True),
    Screen("1280x1024", "openbox", args=("-qwindowgeometry", "+1100+700"), wants=(1100, 700),
           typed=True),
    Screen("1024x768", "openbox", args=("-qwindowgeometry", "+900+500"), wants=(900, 500),
           typed=True),
    Screen("1600x900", "openbox", args=("-qwindowgeometry", "400x450"), client=(400, 450)),
    Screen("1600x900", "xfwm4", args=("-geometry", "400x450"), client=(400, 450)),
    Screen("1600x900", "openbox", args=("-geometry", "400x450+60+40"), wants=(60, 40),
           client=(400, 450), typed=True),
]


# Where the frame lands at scale 1 on the screens where its layout position does not fit: the
# edges of the free area it lies against. The window at 1018,128 sticks out of the right edge
# of every screen narrower than 1331 pixels; on 640x400 it is also taller than the screen
# and keeps its top edge on it. On the other screens its corner stays at the layout position.
PUSHED = {"800x600": "right", "1024x768": "right", "1280x1024": "right", "640x400": "right top"}


def scaled(value, scale):
    return int(value * scale + 0.5)


# How long the first click on Einschalten may take to show; a click the window got shows at
# once, whatever the load.
FIRST_CLICK = 3.0


class Row:
    def __init__(self, screen, server, program, ready=None, start_wm=None):
        self.screen, self.server, self.program = screen, server, program
        self.ready = ready  # the file openbox's start-up command makes, where a case needs it
        self.start_wm = start_wm  # starts the row's window manager, for a case that starts it
        self.width, self.height = (int(v) for v in screen.size.split("x"))
        self.s = screen.scale
        self.win = None

    def geometry(self):
        """(frame rectangle, client rectangle) in screen pixels, read as one snapshot: the
        server is held meanwhile, so that no window manager moves the window between reads."""
        disp = self.server.disp
        disp.grab_server()
        try:
            ox, oy = self.server.origin(self.win)
            return self.server.frame(self.win), (ox, oy) + self.server.size(self.win)
        finally:
            disp.ungrab_server()
            disp.sync()

    def expected_corner(self, frame):
        """Where the frame's corner must be: the row's own place, or at scale 1 the place it
        asks for, against the edges of the free area that PUSHED names for the screen."""
        if self.screen.at or self.screen.dpi:
            return self.screen.at
        if self.screen.typed:
            return self.screen.wants
        ax, ay, aw, ah = self.server.work_area()
        x, y = self.screen.wants
        edges = PUSHED.get(self.screen.size, "").split()
        if "right" in edges:
            x = ax + aw - frame[2]
        if "top" in edges:
            y = ay
        return x, y

    def on_screen_problems(self, frame, client, what="frame"):
        x, y, w, h = frame
        bad = []
        for axis, start, length, room in (("x", x, w, self.width), ("y", y, h, self.height)):
            if length <= room:
                if start < 0 or start + length > room:
                    bad.append("%s runs %d..%d on %s, off the screen's 0..%d" %
                               (what, start, start + length, axis, room))
            elif start != 0:
                bad.append("%s larger than the screen on %s starts at %d, not 0" %
                           (what, axis, start))
        if not 0 <= client[1] < self.height:
            bad.append("the client area's top edge (y %d) is off the screen" % client[1])
        return bad

    def placement_problems(self, frame, client, corner=True):
        # A typed position is the user's, and may leave the window sticking out.
        bad = [] if self.screen.typed else self.on_screen_problems(frame, client)
        if self.server.wm and frame == client:
            bad.append("the window manager has not framed the window")
        want_at = self.expected_corner(frame) if corner else None
        if want_at and frame[:2] != want_at:
            bad.append("frame's corner is at %d,%d, not %d,%d" % (frame[:2] + want_at))
        want = (scaled(self.screen.client[0], self.s), scaled(self.screen.client[1], self.s))
        # A window manager may fit a window that is taller than its free area into it
        # (icewm and metacity on a small screen do); the program itself never resizes.
        too_tall = frame[3] - client[3] + want[1] > self.server.work_area()[3]
        if client[2] != want[0] or not (client[3] == want[1] or
                                        (self.server.wm and too_tall and client[3] < want[1])):
            bad.append("client area is %dx%d, not %dx%d" % (client[2:] + want))
        return bad

    def point(self, client, p):
        return client[0] + scaled(p[0], self.s), client[1] + scaled(p[1], self.s)

    def pixel(self, client, p):
        """The colour at a point of the window, None where the point is off the screen (of a
        window larger than the screen)."""
        x, y = self.point(client, p)
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        return self.server.grab(x, y, 1, 1).at(x, y)

    def window_colours(self, client):
        colours = [(p, self.pixel(client, p)) for p in WINDOW_POINTS]
        return [(p, c) for p, c in colours if c is not None]

    def wait_placed(self, corner=True):
        last = []
        seen = []

        def placed():
            if not self.program.alive():
                raise h.Fatal("licht ended with status %s" % self.program.proc.returncode)
            frame, client = self.geometry()
            last[:] = self.placement_problems(frame, client, corner)
            # A manager may still be laying its frame out after it has framed the window
            # (fluxbox, seen once, moved the client 2 px inside an unmoved frame as its style's
            # border came into force): the place counts once two readings in a row agree.
            steady = seen == [(frame, client)]
            seen[:] = [(frame, client)]
            return not last and steady and (frame, client)

        try:
            return h.wait_until("the window's place", placed)
        except h.Fatal:
            raise
        except Failure:
            raise Failure("; ".join(last)) from None

    def wait_moved(self, old):
        """Waits until the window stands somewhere other than `old` (frame, client)."""
        return h.wait_until("the window to move", lambda: self.geometry() != old and
                             self.geometry())

    def wait_painted(self, client):
        if len(self.window_colours(client)) < 2:
            raise Failure("too little of the window is on the screen to judge its colour")

        def painted():
            colours = [c for _, c in self.window_colours(client)]
            return (h.close(self.pixel(client, RING), BLACK, 40) and
                    all(c == colours[0] for c in colours) and colours[0] != YELLOW)

        h.wait_until("the window to be painted", painted)

    def switch_on(self, client):
        """Clicks "Einschalten" and waits for the window to turn yellow. The program handles
        its events in order, so whatever it made of the window's moves before the click, it
        has done by then."""
        xs.Input(self.server).click(*self.point(client, BT_AN))
        last = []

        def yellow():
            wrong = ["window at %s is %s" % (p, h.hexcolour(c))
                     for p, c in self.window_colours(client) if not h.close(c, YELLOW, EXACT)]
            c = self.pixel(client, PICTURE)
            # A window that sticks out of the screen may hide its picture there.
            if c is not None and not h.close(c, LAKE_Y, JPEG_TOL):
                wrong.append("picture is %s" % h.hexcolour(c))
            last[:] = wrong
            return not wrong

        try:
            h.wait_until("the window to turn yellow", yellow, timeout=FIRST_CLICK)
        except Failure:
            # mutter twice took no click at all on its 1024x768 row of a full run, right
            # after it had framed and activated the window, which stood where it should (the
            # screenshot showed it), and never when the row ran alone. This row is about the
            # window's place, which a click there tells, so the click is given once more
            # before it counts as lost.
            xs.Input(self.server).click(*self.point(client, BT_AN))
            try:
                h.wait_until("the window to turn yellow", yellow)
            except Failure:
                raise Failure("after two clicks on Einschalten: " + "; ".join(last)) from None

    def check_stayed(self, where, why):
        if self.geometry() != where:
            raise Failure("the window moved from %s to %s %s" % (where, self.geometry(), why))

    def close(self):
        """The close box ends the program with status 0."""
        self.server.delete_window(self.win)
        status = self.program.wait_exit()
        if status != 0:
            raise Failure("the close box ended the program with status %s" % status)

    def run(self):
        case = CASES.get(self.screen.case, Row.start)
        return case(self)

    # --- the cases ----------------------------------------------------------------------
    def start(self):
        self.win = self.program.window(ex.TITLE)
        where = self.wait_placed()
        self.wait_painted(where[1])
        self.switch_on(where[1])
        self.check_stayed(where, "after a click")
        self.close()
        return "frame %d,%d %dx%d, client %d,%d %dx%d" % (where[0] + where[1])

    def wm_started_later(self):
        # Without a manager the window is put by itself; moved away, and framed only then, it
        # stays where it was moved to.
        self.program.start()
        self.win = self.program.window(ex.TITLE)
        where = self.wait_placed()
        xs.Input(self.server).xdotool("windowmove", self.win.id, *MOVES[0])
        h.wait_until("the window to stand at %d,%d" % MOVES[0],
                      lambda: self.server.origin(self.win) == MOVES[0])
        self.start_wm()
        seen = []

        def framed():
            # Framed once the frame holds the client area, and two readings in a row agree:
            # a manager that has just reparented the window shows a frame of 1 x 1 at 0,0
            # for a moment, under load long enough to be read.
            frame, client = self.geometry()
            holds = (frame != client and frame[0] <= client[0] and frame[1] <= client[1] and
                     frame[0] + frame[2] >= client[0] + client[2] and
                     frame[1] + frame[3] >= client[1] + client[3])
            steady = seen == [(frame, client)]
            seen[:] = [(frame, client)]
            return holds and steady and (frame, client)

        where = h.wait_until("the window manager to frame the window", framed)
        frame, client = where
        if not (frame[0] <= MOVES[0][0] <= client[0] and frame[1] <= MOVES[0][1] <= client[1]):
            raise Failure("framed at %s, client %s, away from %d,%d" % ((frame, client) + MOVES[0]))
        self.switch_on(client)
        self.check_stayed(where, "after it was framed")
        self.close()
        return "moved to %d,%d, then framed at %d,%d" % (MOVES[0] + frame[:2])

    def wm_answering_late(self):
        # The manager is busy while the program starts: it answers no question about its
        # frame in time and frames the window only afterwards. Once framed, the window is
        # fitted onto the screen with its frame as it would have been with the frame told,
        # also where the scale rounds the framed position a pixel away from where it was put.
        pid = self.server.wm.pid

        def idle():
            # openbox drops a window's map request that comes while it still starts up, so
            # it is stopped only once it has run its start-up command and waits for events.
            if not os.path.exists(self.ready):
                return False
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "S"

        h.wait_until("the window manager to wait for events", idle)
        os.kill(pid, signal.SIGSTOP)
        try:
            self.program.start()
            time.sleep(1.0)  # well past the program's wait for the answer
        finally:
            os.kill(pid, signal.SIGCONT)
        return self.start()

    def moved_twice(self):
        # Moved by the window manager (asked as a pager or the user's mouse would) twice: the
        # program neither pulls it back after the first move nor after any later one.
        self.win = self.program.window(ex.TITLE)
        where = self.wait_placed()
        self.wait_painted(where[1])
        seen = []
        for x, y in MOVES:
            xs.Input(self.server).xdotool("windowmove", self.win.id, x, y)
            where = self.wait_moved(where)
            seen.append(where[0][:2])
            frame, client = where
            if not (frame[0] <= x <= client[0] and frame[1] <= y <= client[1]):
                raise Failure("moved to %d,%d, the window stands at %s, client %s" %
                              (x, y, frame, client))
        self.switch_on(where[1])
        self.check_stayed(where, "after the moves")
        self.close()
        return "frame moved to %d,%d and %d,%d" % (seen[0] + seen[1])

    def error_box(self):
        # No pictures: the click fails, and the error box opens over the window, whole on the
        # screen. Its close box is Cancel, which ends the program with 0.
        self.win = self.program.window(ex.TITLE)
        where = self.wait_placed()
        self.wait_painted(where[1])
        main_frame = where[0]
        xs.Input(self.server).click(*self.point(where[1], BT_AN))
        box = self.program.window(self.program.label)
        last = []

        def over_the_window():
            frame = self.server.frame(box)
            client = self.server.origin(box) + self.server.size(box)
            bad = self.on_screen_problems(frame, client, "the box's frame")
            cx, cy = frame[0] + frame[2] // 2, frame[1] + frame[3] // 2
            mx, my, mw, mh = main_frame
            if not (mx <= cx < mx + mw and my <= cy < my + mh):
                bad.append("the box's middle %d,%d is not over the window %s" %
                           (cx, cy, main_frame))
            last[:] = bad
            return not bad and frame

        try:
            frame = h.wait_until("the error box over the window", over_the_window)
        except Failure:
            raise Failure("; ".join(last)) from None
        self.server.delete_window(box)
        status = self.program.wait_exit()
        if status != 0:
            raise Failure("Cancel ended the program with status %s" % status)
        return "window %d,%d %dx%d, box %d,%d %dx%d" % (main_frame + frame)


CASES = {
    "window manager started later": Row.wm_started_later,
    "window manager answering late": Row.wm_answering_late,
    "moved twice": Row.moved_twice,
    "placed by a rule": Row.start,
    "error box": Row.error_box,
}


def grouped(rows):
    """The rows with those of one screen size and scale next to each other, which share a
    server; in the table's order otherwise."""
    first = {}
    for index, row in enumerate(rows):
        first.setdefault((row.size, row.dpi), index)
    return sorted(rows, key=lambda row: first[(row.size, row.dpi)])


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("e2e", ("Xvfb", "xdotool", "xrdb", "convert", "import", "dbus-run-session",
                       *xs.WINDOW_MANAGERS), (xs.XLIB,))


@pytest.fixture(scope="module")
def lake(scratch):
    """The one picture every row's Bilder/ holds three times."""
    path = os.path.join(scratch, "lake.jpg")
    subprocess.run(["convert", "-size", "%dx%d" % ex.CONTROLS["Image1"][2:],
                    "xc:%s" % h.hexcolour(LAKE_Y), "-quality", "100", "jpg:" + path],
                   check=True, timeout=60)
    return path


@pytest.fixture(scope="module")
def screen_server():
    """server(screen): the X server of a row's screen size and scale. The rows of one size
    and scale share it, and run one after the other (grouped): it is stopped once a row
    asks for another, and after the last row."""
    current = {}

    def server(screen):
        key = (screen.size, screen.dpi)
        if key not in current:
            for old in current.values():
                old.stop()
            current.clear()
            current[key] = xs.XServer(screen="%sx24" % screen.size, dpi=screen.dpi)
            current[key].start()
        return current[key]

    yield server
    for old in current.values():
        old.stop()


@pytest.mark.parametrize("screen", h.params(grouped(ROWS)))
def test_row(screen, licht, lake, screen_server, window_manager, workdir, record):
    server = screen_server(screen)
    wm_args = ()
    ready = os.path.join(workdir, "openbox-started")
    if screen.case == "window manager answering late":
        wm_args = ("--startup", "touch " + ready)
    if screen.case == "placed by a rule":
        rc = os.path.join(workdir, "rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(RULE)
        wm_args = ("--config-file", rc)
    if screen.wm and screen.case != "window manager started later":
        window_manager(server, screen.wm, wm_args)
    if screen.case != "error box":
        os.mkdir(os.path.join(workdir, "Bilder"))
        for name in ("See_gelb.jpg", "See_blau.jpg", "See_rot.jpg"):
            shutil.copyfile(lake, os.path.join(workdir, "Bilder", name))
    program = record.watch(xs.Program(server, licht, workdir, args=screen.args,
                                      env={"DBUS_SESSION_BUS_ADDRESS": xs.NO_BUS}))
    if screen.case not in ("window manager started later", "window manager answering late"):
        program.start()
    start_wm = functools.partial(window_manager, server, screen.wm)
    print(Row(screen, server, program, ready, start_wm).run())
