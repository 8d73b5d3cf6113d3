"""End-to-end cases for the real `licht` program on a private X server.

Each case starts `licht` in a fresh working folder whose Bilder/ holds solid-colour pictures
written here, drives it with X input only (mouse and keys through XTEST) and checks what
the screen shows, which windows are open and how the process ends.

    python3 -m pytest tst_licht.py --licht /path/to/licht [-k NAME] [--artifacts DIR]

A case marked `xfail` must fail.
"""

import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import window as w  # noqa: E402
import xsession as xs  # noqa: E402
from harness import Failure  # noqa: E402
from window import (  # noqa: E402
    ALARM, ALARM_TEXT, BLACK, DAY_OFF, DAY_ON, EMPTY, LAKE_NEW, LAKE_R, LAKE_Y, LAKES, NAVY, OFF,
    ON, OUTSIDE, RED, START, YELLOW, jpeg, lakes, look, png)

CLIENT_POS, (CLIENT_W, CLIENT_H) = w.CLIENT_POS, (w.CLIENT_W, w.CLIENT_H)
ICON_FOLDER = os.path.join(HERE, os.pardir, os.pardir, "resources", "icon")


def icon_pixels(path):
    """The pixels of an icon PNG as _NET_WM_ICON holds them: ARGB, not premultiplied."""
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True, timeout=60).stdout
    return [a << 24 | r << 16 | g << 8 | b
            for r, g, b, a in (rgba[i:i + 4] for i in range(0, len(rgba), 4))]


# --- the cases ------------------------------------------------------------------------
@dataclass
class Case:
    name: str
    steps: list
    bilder: dict = field(default_factory=lambda: dict(LAKES))  # None: no Bilder folder
    args: tuple = ()
    wm: bool = False  # runs under openbox
    name_as: str = ""  # the program runs as a copy under this file name
    headless: bool = False  # runs without any display
    xfail: str = ""  # a known fault of the program: why this case is expected to fail


# A client message type that no program knows.
STRAY = "LICHT_E2E_STRAY_MESSAGE"


def hold_day(button):
    return Case(
        "hold day with the lamp off (button %d)" % button,
        [("down", "PnTz", button), ("look", DAY_OFF), ("steady", DAY_OFF),
         ("up", button), ("look", OFF)])


unable = ex.open_error


CASES = [
    Case("layout look at start", [
        ("geometry", CLIENT_POS + (CLIENT_W, CLIENT_H)),
        ("layout",),
        ("icon",),
        ("look", START),
        ("steady", START),
        ("click", "BtEnde"), ("exit", 0)]),
    Case("start focus is on Einschalten: Space switches on", [
        ("key", "space"), ("look", ON)]),
    Case("on, off, on twice; every click reads the picture anew", [
        ("click", "BtAn"), ("look", ON),
        ("click", "BtAus"), ("look", OFF),
        ("click", "BtAn"), ("look", ON),
        ("put", "See_gelb.jpg", jpeg(LAKE_NEW)),
        ("click", "BtAn"), ("look", look(ON, picture=LAKE_NEW)),
        ("put", "See_blau.jpg", jpeg(LAKE_NEW)),
        ("click", "BtAus"), ("look", look(OFF, picture=LAKE_NEW))]),
    hold_day(1),
    hold_day(2),
    hold_day(3),
    Case("a double-click on Tageszeit ends as night", [
        ("dblclick", "PnTz"), ("look", OFF),
        ("down", "PnTz", 1), ("look", DAY_OFF), ("up", 1), ("look", OFF)]),
    Case("hold day with the lamp on", [
        ("click", "BtAn"), ("look", ON),
        ("down", "PnTz", 1), ("look", DAY_ON),
        ("up", 1), ("look", ON)]),
    Case("day ends on a release outside the window", [
        ("down", "PnTz", 1), ("look", DAY_OFF),
        ("move", OUTSIDE), ("steady", DAY_OFF),
        ("up", 1), ("look", OFF)]),
    Case("back and forward buttons on Tageszeit do nothing", [
        ("down", "PnTz", 8), ("up", 8), ("down", "PnTz", 9), ("up", 9),
        ("steady", START),
        ("down", "PnTz", 1), ("look", DAY_OFF), ("up", 1), ("look", OFF)]),
    Case("a press elsewhere released over Tageszeit does nothing", [
        ("down", "window", 1), ("move", "PnTz"), ("up", 1), ("steady", START),
        ("click", "BtAn"), ("look", ON)]),
    Case("alarm by double-click on the picture, then nothing reacts", [
        ("dblclick", "Image1"), ("look", ALARM),
        ("click", "BtAus"), ("click", "BtAn"), ("steady", ALARM),
        ("down", "PnTz", 1), ("steady", ALARM), ("up", 1), ("steady", ALARM),
        # A second double-click shows the alarm again, with the picture as it is now.
        ("put", "See_rot.jpg", jpeg(LAKE_NEW)),
        ("dblclick", "Image1"), ("look", look(ALARM, picture=LAKE_NEW))]),
    Case("alarm on the strip below the start picture", [
        ("dblclick", (200, 206)), ("look", ALARM)]),
    Case("alarm on the strip below a smaller picture", [
        ("click", "BtAn"), ("look", look(ON, rows=120)),
        ("dblclick", (200, 170)), ("look", ALARM)],
        bilder=lakes(See_gelb_jpg=jpeg(LAKE_Y, (165, 120)))),
    Case("single clicks, far-apart clicks and right double-clicks raise no alarm", [
        ("click", "Image1"), ("steady", START),
        ("click", (150, 50)), ("click", (160, 50)), ("steady", START),
        ("dblclick", "Image1", 3), ("steady", START),
        ("slow double-click", "Image1"), ("steady", START),
        ("clicks", [(150, 50), (154, 50)]), ("steady", START),
        ("clicks", [(150, 50), (150, 46)]), ("steady", START),
        ("dblclick", (150, 50)), ("look", ALARM)]),
    Case("two quick clicks 3 px apart are a double-click", [
        ("clicks", [(150, 50), (153, 53)]), ("look", ALARM)]),
    Case("after the alarm the arrows skip the disabled buttons", [
        ("dblclick", "Image1"), ("look", ALARM),
        ("key", "Left", "space"), ("steady", ALARM),  # from Ende round to Tageszeit
        ("key", "shift+Tab", "space"), ("exit", 0)]),
    Case("Space after the alarm ends the program (focus moved on to Ende)", [
        ("dblclick", "Image1"), ("look", ALARM), ("key", "space"), ("exit", 0)]),
    Case("Tab Space clicks Ausschalten", [("key", "Tab", "space"), ("look", OFF)]),
    Case("Tab Tab Space ends the program", [("key", "Tab", "Tab", "space"), ("exit", 0)]),
    Case("Tab goes round from Ende to Einschalten", [
        ("key", "Tab", "Tab", "Tab", "space"), ("look", ON)]),
    Case("Shift+Tab from Einschalten goes round to Ende", [
        ("key", "shift+Tab", "space"), ("exit", 0)]),
    Case("buttons click when the mouse button or Enter is let go of", [
        ("key down", "Return"), ("steady", START), ("key up", "Return"), ("look", ON),
        ("down", "BtAus", 1), ("steady", ON), ("up", 1), ("look", OFF)]),
    Case("Enter clicks on the focused button; Escape, right and middle clicks do nothing", [
        ("key", "Return"), ("look", ON),
        ("key", "Escape"), ("click", "BtAus", 3), ("click", "BtAus", 2), ("steady", ON),
        ("click", "BtAus"), ("look", OFF)]),
    Case("arrow keys: Down to Ausschalten, Right past Ende onto the Lampe panel", [
        ("key", "Down", "space"), ("look", OFF),
        ("key", "Right", "Right"),  # Ende, then the panel
        ("key", "space", "Return", "Right", "Left"), ("steady", OFF),
        ("key", "Tab", "space"), ("look", ON)]),  # Tab from the panel: Einschalten
    Case("arrow keys: Left from Einschalten onto the Tageszeit panel", [
        ("key", "Left", "space", "Return"), ("steady", START),
        ("key", "shift+Tab", "space"), ("exit", 0)]),  # back from the panel: Ende
    Case("Ende ends with status 0", [("click", "BtEnde"), ("exit", 0)]),
    Case("the close box (WM_DELETE_WINDOW) ends with status 0", [
        ("close", "Licht"), ("exit", 0)]),
    Case("the close box under a window manager (Alt+F4) ends with status 0", [
        ("framed",), ("look", START), ("click", "BtAn"), ("look", ON),
        ("key", "alt+F4"), ("exit", 0)], wm=True),
    Case("unknown command-line arguments change nothing", [
        ("geometry", CLIENT_POS + (CLIENT_W, CLIENT_H)), ("look", START),
        ("click", "BtAn"), ("look", ON), ("click", "BtEnde"), ("exit", 0)],
        args=("--frobnicate", "x")),
    Case("no Bilder folder: the error box over a yellow window, OK goes on, Cancel ends", [
        ("click", "BtAn"), ("box", unable("Bilder/See_gelb.jpg")),
        ("look", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("click", "BtAus"), ("steady", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("answer", "Return"), ("steady", look(START, window=YELLOW, panels=YELLOW)),
        ("click", "BtAus"), ("box", unable("Bilder/See_blau.jpg")),
        ("look", look(START, window=NAVY, panels=NAVY, box=True)),
        ("answer", "Escape"), ("exit", 0)],
        bilder=None),
    Case("the error box is titled with the program's file name", [
        ("click", "BtAn"), ("box", unable("Bilder/See_gelb.jpg")),
        ("answer", "Return"), ("click", "BtEnde"), ("exit", 0)],
        bilder=None, name_as="Leuchte.bin"),
    Case("the error box's close button cancels and ends with status 0", [
        ("click", "BtAn"), ("box", unable("Bilder/See_gelb.jpg")),
        ("close", "box"), ("exit", 0)],
        bilder=None),
    Case("a PNG as See_rot.jpg: JPEG error, the alarm is not latched", [
        ("dblclick", "Image1"), ("box", "JPEG error"),
        ("look", look(START, window=YELLOW, panels=YELLOW, lamp=RED, lbl=ALARM_TEXT,
                      lbtz=ALARM_TEXT, box=True)),
        ("answer", "Return"),
        ("click", "BtAn"), ("look", ON),
        ("down", "PnTz", 1), ("look", DAY_ON), ("up", 1), ("look", ON),
        ("click", "BtAus"), ("look", OFF)],
        bilder=lakes(See_rot_jpg=png(LAKE_R))),
    Case("an empty See_blau.jpg leaves the picture area navy", [
        ("click", "BtAus"), ("look", look(OFF, picture=None)),
        ("click", "BtAn"), ("look", ON)],
        bilder=lakes(See_blau_jpg=EMPTY)),
    Case("See_blau.jpg missing after the lamp went on: the mixed look", [
        ("click", "BtAn"), ("look", ON),
        ("click", "BtAus"), ("box", unable("Bilder/See_blau.jpg")),
        ("look", look(ON, window=NAVY, box=True)),
        ("answer", "Return"), ("steady", look(ON, window=NAVY))],
        bilder=lakes(See_blau_jpg=None)),
    Case("without a display: its own line last on stderr, status 1", [("no display",)],
         headless=True),
    # The toolkit's words after a good start are not held back for the end of the program,
    # where Cancel's immediate exit would lose them: a message of a kind it does not know,
    # sent to the window, has it warn at once.
    Case("a warning of the toolkit while the program runs reaches stderr at once", [
        ("look", START), ("stray message", STRAY),
        ("stderr", "qt.qpa.xcb: Unhandled client message: ", STRAY),
        ("click", "BtAus"), ("look", OFF), ("click", "BtEnde"), ("exit", 0)]),
    Case("a failed press on Tageszeit: after OK and the release it stays day", [
        # The box is there (its title is checked); its text is not read by a drag here, as
        # the pointer stays with the window that took the press for as long as the button
        # is held. The same box's text is read in the cases above.
        ("down", "PnTz", 1),
        ("look", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("answer", "Return"),
        # The press's handler failed after it made it day; its release never reaches the
        # panel (the mouse was let go of for the box), so it stays day ...
        ("up", 1), ("steady", look(START, window=YELLOW, panels=YELLOW)),
        ("put", "See_gelb.jpg", jpeg(LAKE_Y)),
        ("click", "BtAus"), ("look", DAY_OFF),
        # ... and the toolkit holds no stale mouse grab: a plain click acts normally,
        ("click", "BtAn"), ("look", DAY_ON),
        # and the next full press on the panel ends the day.
        ("down", "PnTz", 1), ("look", DAY_ON), ("up", 1), ("look", ON)],
        bilder=lakes(See_gelb_jpg=None)),
    # A hold on Tageszeit that the error box comes in the middle of. The box takes only the
    # press whose own refresh opened it; a button held from before the box makes it night
    # when it is let go of, and a press and release after the box act as ever while another
    # button is still down. Here as a person gives it: the server's own grab of the pointer
    # while a button is down, the box a window of its own that takes the keys, the releases
    # outside the window.
    *[Case("held on Tageszeit (button %d) while Einschalten's box comes: let go %s" % (
        button, where), [
        ("down", "PnTz", button), ("look", DAY_OFF),
        ("remove", "See_gelb.jpg"), ("key", "space"), ("look", look(DAY_OFF, box=True)),
        ("put", "See_gelb.jpg", jpeg(LAKE_Y)),
        *([("up", button), ("steady", look(DAY_OFF, box=True)), ("answer", "Return")]
          if where == "while the box is open" else
          [("answer", "Return"), ("look", DAY_OFF)]
          + ([("move", OUTSIDE)] if where == "outside after OK" else [])
          + [("up", button)]),
        ("look", ON),
        ("down", "PnTz", 1), ("look", DAY_ON), ("up", 1), ("look", ON)])
      for button, where in ((1, "on the panel after OK"), (3, "on the panel after OK"),
                            (1, "outside after OK"), (2, "while the box is open"))],
    *[Case("button %d's press on Tageszeit fails; button %d pressed after OK, %s let go "
           "first" % (failed, other, "it" if other_first else "the failed one"), [
        ("down", "PnTz", failed),
        ("look", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("put", "See_gelb.jpg", jpeg(LAKE_Y)), ("answer", "Return"),
        ("down", "PnTz", other), ("look", DAY_OFF),
        *([("up", other), ("look", OFF), ("up", failed), ("steady", OFF)] if other_first else
          [("up", failed), ("steady", DAY_OFF), ("up", other), ("look", OFF)]),
        ("down", "PnTz", 1), ("look", DAY_OFF), ("up", 1), ("look", OFF)],
        bilder=lakes(See_gelb_jpg=None))
      for failed, other, other_first in ((3, 1, True), (3, 1, False), (1, 3, True),
                                         (1, 3, False))],
    *[Case("button 3 pressed on Tageszeit while the box is open; button 1 pressed after OK, "
           "%s let go first" % ("it" if other_first else "button 3"), [
        ("remove", "See_gelb.jpg"), ("key", "space"),
        ("look", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("down", "PnTz", 3), ("steady", look(START, window=YELLOW, panels=YELLOW, box=True)),
        ("put", "See_gelb.jpg", jpeg(LAKE_Y)), ("answer", "Return"),
        ("down", "PnTz", 1), ("look", DAY_ON),
        *([("up", 1), ("look", ON), ("up", 3), ("steady", ON)] if other_first else
          [("up", 3), ("steady", DAY_ON), ("up", 1), ("look", ON)])])
      for other_first in (True, False)],
]


# --- the steps only these cases take --------------------------------------------------
class Session(w.Session):
    """The window as window.Session drives it, with the checks of its layout, icon, geometry
    and frame that only these cases make."""

    def check_layout(self):
        snap = self.snap()
        theme = self.theme
        for colour, name in ((YELLOW, "yellow"), (NAVY, "navy")):
            if h.close(theme, colour, 40):
                raise Failure("the window starts %s, not in the theme's colour" % name)
        values = set(self.initial.values())
        if len(values) < 3 or theme in values:
            raise Failure("the start picture is missing: %s" % sorted(values))
        # The lamp is a circle whose ring touches the sides of its 65 x 65 box at (48, 40);
        # the corners of the box show the window.
        for corner in ((49, 41), (111, 41), (49, 103), (111, 103)):
            if self.px(snap, *corner) != theme:
                raise Failure("lamp box corner %s is not the window colour" % (corner,))
        for side in ((48, 72), (112, 72), (80, 40), (80, 104)):
            if not h.close(self.px(snap, *side), BLACK, 100):
                raise Failure("the lamp's ring does not reach its box at %s" % (side,))
        for outside in ((47, 72), (113, 72), (80, 39), (80, 105)):
            if self.px(snap, *outside) != theme:
                raise Failure("the lamp reaches beyond its box at %s" % (outside,))

    def check_icon(self):
        # The window system holds the application icon with every size and its pixels as
        # the program carries them: 32-bit ARGB, the largest first.
        prop = self.win.get_full_property(self.server.atom("_NET_WM_ICON"),
                                          self.server.atom("CARDINAL"))
        if prop is None:
            raise Failure("the window has no icon")
        values, at, sizes = list(prop.value), 0, []
        while at + 2 <= len(values):
            width, height = values[at:at + 2]
            pixels = values[at + 2:at + 2 + width * height]
            if width != height or len(pixels) != width * height:
                raise Failure("icon entry at %d is %s x %s with %d pixels"
                              % (at, width, height, len(pixels)))
            if pixels != icon_pixels(os.path.join(ICON_FOLDER, "licht-%d.png" % width)):
                raise Failure("the %d-pixel icon differs from the program's" % width)
            sizes.append(width)
            at += 2 + width * height
        if sizes != [256, 128, 64, 48, 32, 16]:
            raise Failure("the window's icon has the sizes %s" % sizes)

    def check_geometry(self, want):
        got = self.server.origin(self.win) + self.server.size(self.win)
        if got != want:
            raise Failure("client area is %s, not %s" % (got, want))

    def check_framed(self):
        if self.server.size(self.win) != (CLIENT_W, CLIENT_H):
            raise Failure("client area is %s" % (self.server.size(self.win),))
        if self.win.query_tree().parent == self.server.root:
            raise Failure("the window manager did not frame the window")

    def stray_message(self, kind):
        """A client message of the type `kind` to the window, as any X client may send one."""
        self.server.client_message(self.win, kind, [0, 0, 0, 0, 0])

    def check_stderr(self, *parts):
        """A line of the program's stderr holds `parts` in order, while the program runs."""
        pattern = re.compile(".*".join(map(re.escape, parts)))

        def written():
            if not self.program.alive():
                raise h.Fatal("licht ended with status %s" % self.program.proc.returncode)
            return any(pattern.search(line) for line in self.program.stderr().splitlines())

        h.wait_until("stderr to hold %s" % " ... ".join(map(repr, parts)), written)

    def remove(self, name):
        os.remove(os.path.join(self.program.workdir, "Bilder", name))

    STEPS = dict(w.Session.STEPS, layout=check_layout, remove=remove, geometry=check_geometry,
                 icon=check_icon, framed=check_framed, stderr=check_stderr,
                 **{"stray message": stray_message})


NO_DISPLAY = "licht: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)"


def check_no_display(exe, workdir):
    # As on a display server of ours (no desktop's theme, language or bus), less the display.
    env = xs.session_env(workdir)
    try:
        done = subprocess.run([exe], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=h.WAIT * 3)
    except subprocess.TimeoutExpired:
        raise Failure("licht kept running without a display") from None
    # What the toolkit says before it, it says in its own words, which are not read.
    lines = done.stderr.decode("utf-8", "replace").splitlines()
    if done.returncode != 1:
        raise Failure("licht ended with status %s without a display, not 1" % done.returncode)
    own = [line for line in lines if line.startswith("licht:")]
    if own != [NO_DISPLAY] or lines[-1] != NO_DISPLAY:
        raise Failure("stderr does not end with %r alone of the program's own: %r"
                      % (NO_DISPLAY, lines))
    if done.stdout:
        raise Failure("licht wrote to stdout: %r" % done.stdout)


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("e2e", ("Xvfb", "openbox", "xdotool", "convert", "import"), (xs.XLIB,))


@pytest.mark.parametrize("case", h.params(CASES))
def test_case(case, licht, x_server, pictures, window_manager, workdir, record):
    w.write_bilder(workdir, case.bilder, pictures)
    if case.headless:
        check_no_display(licht, workdir)
        return
    if case.wm:
        window_manager(x_server)
    program = record.start(xs.Program(x_server, licht, workdir, case.args, case.name_as))
    session = Session(x_server, program, xs.Input(x_server), pictures)
    session.attach()
    try:
        h.run_steps(case.steps, session.run)
    finally:
        print("status text widths seen (px): %s" % w.TEXT_WIDTHS)
