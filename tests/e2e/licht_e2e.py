#!/usr/bin/env python3
"""End-to-end cases for the real `licht` program on a private X server.

Each case starts `licht` in a fresh working folder whose Bilder/ holds solid-colour pictures
written here, drives it with X input only (mouse and keys through XTEST) and checks what
the screen shows, which windows are open and how the process ends.

    licht_e2e.py /path/to/licht [-k SUBSTRING] [--artifacts DIR]

Exit status 0 when every case passed (or failed as marked in its `xfail`).
"""

import argparse
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import xsession as xs  # noqa: E402
from expected import BLACK, NAVY, RED, WHITE, YELLOW  # noqa: E402
from xsession import Failure  # noqa: E402

# --- colours --------------------------------------------------------------------------
# The program's own colours come with the expected looks; the pictures' colours are far
# from those and from each other, so that a pixel tells which file is shown even through
# JPEG's rounding.
LAKE_Y = (0x20, 0xC0, 0x40)  # Bilder/See_gelb.jpg
LAKE_B = (0xC0, 0x40, 0xC0)  # Bilder/See_blau.jpg
LAKE_R = (0x40, 0xC0, 0xC0)  # Bilder/See_rot.jpg
LAKE_NEW = (0xA0, 0x60, 0x20)  # a picture rewritten while the program runs
LAKE_OF = {ex.PICTURES["yellowLake"]: LAKE_Y, ex.PICTURES["blueLake"]: LAKE_B,
           ex.PICTURES["redLake"]: LAKE_R}

EXACT = 3  # painted fills
JPEG_TOL = 14  # solid colours through a quality-100 JPEG
INK = 60  # a text pixel differs at least this much from the background

# --- where things are, in client coordinates of the main window ----------------------
CLIENT_POS, (CLIENT_W, CLIENT_H) = ex.CLIENT[:2], ex.CLIENT[2:]
WINDOW_POINTS = [(10, 10), (20, 250), (300, 395), (120, 230)]
PANEL_POINTS = {"PnL": [(60, 275), (290, 286)], "PnTz": [(60, 323), (295, 334)]}
# Middle of each panel, where its caption is drawn.
CAPTION_AREA = {"PnL": (132, 274, 212, 289), "PnTz": (132, 322, 212, 337)}
LAMP = ex.centre("ShpL")  # centre of the lamp's box: the fill
RING = (ex.CONTROLS["ShpL"][0] + 2, LAMP[1])  # inside the 5-px black ring
IMAGE = ex.CONTROLS["Image1"]  # the picture area
ICON_FOLDER = os.path.join(HERE, os.pardir, os.pardir, "resources", "icon")
LABEL_BAND = {"LbL": (40, 296, 312, 318), "LbTz": (40, 344, 312, 372)}


def left_part(panel):
    x, y, _, h = ex.CONTROLS[panel]
    return x + 30, y + h // 2


CONTROLS = {name: ex.centre(name) for name in ("BtAn", "BtAus", "BtEnde", "Image1")}
# The panels are pressed on their left part, clear of the caption.
CONTROLS.update(PnL=left_part("PnL"), PnTz=left_part("PnTz"), window=(20, 250))
OUTSIDE = ("screen", 300, 700)  # a spot of the bare screen, away from every window


# --- looks ----------------------------------------------------------------------------
# window/panels/lamp/text: colours; picture: colour, "initial" (the built-in start picture)
# or None (nothing: the window colour shows); rows: the picture's height, below which the
# window colour shows; lbl/lbtz: which status text, None for none.
START = dict(window="theme", panels="theme", picture="initial", rows=189, lamp=WHITE,
             lbl=None, lbtz=None)
LIGHT_ON, LIGHT_OFF = ex.TEXTS["lightOn"], ex.TEXTS["lightOff"]
DAY, NIGHT, ALARM_TEXT = ex.TEXTS["day"], ex.TEXTS["night"], ex.TEXTS["alarm"]


def state(name):
    """One of the window's states, with this suite's lake for its picture."""
    want = ex.STATES[name]
    return dict(window=want["window"], panels=want["panels"], picture=LAKE_OF[want["picture"]],
                lamp=want["lamp"], text=want["text"], lbl=want["LbL"], lbtz=want["LbTz"])


ON, OFF, DAY_OFF, DAY_ON, ALARM = map(state, ("on", "off", "dayOff", "dayOn", "alarm"))


def look(base, **changes):
    result = dict(base)
    result.update(changes)
    return result


# --- pictures -------------------------------------------------------------------------
def jpeg(colour, size=IMAGE[2:]):
    return ("jpeg", colour, size)


def png(colour):
    return ("png", colour, IMAGE[2:])


EMPTY = ("empty",)
LAKES = {os.path.basename(picture): jpeg(colour) for picture, colour in LAKE_OF.items()}


def lakes(**changes):
    """The three pictures, with some replaced (a spec) or missing (None)."""
    result = dict(LAKES)
    for key, spec in changes.items():
        result[key.replace("_jpg", ".jpg")] = spec
    return result


class PictureMaker:
    """Writes the pictures with ImageMagick, each spec once, and copies them where needed."""

    def __init__(self, folder):
        self.folder = folder
        self.made = {}

    def path(self, spec):
        if spec not in self.made:
            out = os.path.join(self.folder, "pic%d" % len(self.made))
            if spec[0] == "empty":
                open(out, "wb").close()
            else:
                kind, colour, (w, h) = spec
                prefix = "png:" if kind == "png" else "jpg:"
                subprocess.run(["convert", "-size", "%dx%d" % (w, h),
                                "xc:%s" % xs.hexcolour(colour), "-quality", "100", prefix + out],
                               check=True, timeout=60)
            self.made[spec] = out
        return self.made[spec]

    def put(self, spec, target):
        # Through a new name, so the program never reads a half-written file.
        tmp = target + ".new"
        shutil.copyfile(self.path(spec), tmp)
        os.replace(tmp, target)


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
    Case("without a display: one line on stderr, non-zero status", [("no display",)],
         headless=True),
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
]


# --- running a case -------------------------------------------------------------------
# Widths of the status texts as first seen, so that later sightings must agree.
TEXT_WIDTHS = {}
TEXT_GROUPS = {"LbL": (LIGHT_ON, LIGHT_OFF, ALARM_TEXT), "LbTz": (DAY, NIGHT, ALARM_TEXT)}
STEADY = 0.8  # how long "nothing happens" is watched

near = xs.close


class Session:
    def __init__(self, server, program, inp, pictures):
        self.server, self.program, self.inp, self.pictures = server, program, inp, pictures
        self.win = None
        # The error box is titled with the program's file name, less folder and extension.
        self.box_title = os.path.splitext(os.path.basename(program.exe))[0]

    # -- setup
    def attach(self):
        self.win = self.program.window("Licht")
        self.ox, self.oy = self.server.origin(self.win)

        def painted():
            # The black ring is drawn and the window colour is settled.
            snap = self.snap()
            colours = [self.px(snap, x, y) for x, y in WINDOW_POINTS]
            return (near(self.px(snap, *RING), BLACK, 40) and self.px(snap, *LAMP) == WHITE
                    and colours[0] != BLACK and all(c == colours[0] for c in colours) and snap)

        snap = xs.wait_until("the window to be painted", painted)
        self.theme = self.px(snap, *WINDOW_POINTS[0])
        self.initial = {p: self.px(snap, *p) for p in self.picture_points(189)}

    def snap(self):
        return self.server.grab(self.ox, self.oy, CLIENT_W, CLIENT_H)

    def px(self, snap, x, y):
        return snap.at(self.ox + x, self.oy + y)

    @staticmethod
    def picture_points(rows):
        x0, y0, w, h = IMAGE
        xs_ = [x0 + 1, x0 + w // 2, x0 + w - 1]
        return [(x, y0 + r) for x in xs_ for r in sorted({0, rows // 2, rows - 1})] if rows else []

    @staticmethod
    def strip_points(rows):
        x0, y0, w, h = IMAGE
        if rows >= h:
            return []
        return [(x, y0 + r) for x in (x0 + 1, x0 + w // 2, x0 + w - 1)
                for r in sorted({rows, (rows + h - 1) // 2, h - 1})]

    def colour(self, value):
        return self.theme if value == "theme" else value

    # -- checks
    def ink_box(self, snap, band, background):
        x0, y0, x1, y1 = band
        found = [(x, y) for y in range(y0, y1) for x in range(x0, x1)
                 if not near(self.px(snap, x, y), background, INK)]
        if not found:
            return None
        return (min(x for x, _ in found), min(y for _, y in found),
                max(x for x, _ in found), max(y for _, y in found))

    def has_colour(self, snap, area, colour, tol=70):
        x0, y0, x1, y1 = area
        return any(near(self.px(snap, x, y), colour, tol)
                   for y in range(y0, y1) for x in range(x0, x1))

    def mismatches(self, want, snap):
        if not self.program.alive():
            raise xs.Fatal("licht ended with status %s" % self.program.proc.returncode)
        bad = []

        def check(what, point, colour, tol):
            got = self.px(snap, *point)
            if not near(got, colour, tol):
                bad.append("%s at %s is %s, not %s" % (what, point, xs.hexcolour(got),
                                                       xs.hexcolour(colour)))

        window = self.colour(want["window"])
        for p in WINDOW_POINTS:
            check("window", p, window, EXACT)
        for name, points in PANEL_POINTS.items():
            colour = self.colour(want.get(name, want.get("panels", window)))
            for p in points:
                check(name, p, colour, EXACT)
        check("lamp ring", RING, BLACK, 40)
        check("lamp", LAMP, self.colour(want["lamp"]), EXACT)

        picture = want["picture"]
        rows = 0 if picture is None else want.get("rows", 191)
        for p in self.picture_points(rows):
            if picture == "initial":
                check("start picture", p, self.initial[p], EXACT)
            else:
                check("picture", p, picture, JPEG_TOL)
        for p in self.strip_points(rows):
            check("picture area below the picture", p, window, EXACT)

        if "text" in want:
            text = want["text"]
            for name, area in CAPTION_AREA.items():
                if not self.has_colour(snap, area, text):
                    bad.append("%s caption shows no %s" % (name, xs.hexcolour(text)))
            for name, band in LABEL_BAND.items():
                if want.get(name.lower()) and not self.has_colour(snap, band, text):
                    bad.append("%s text shows no %s" % (name, xs.hexcolour(text)))

        for name, band in LABEL_BAND.items():
            token = want.get(name.lower())
            box = self.ink_box(snap, band, window)
            if token is None:
                if box:
                    bad.append("%s shows something at %s, should be empty" % (name, box[:2]))
            elif not box:
                bad.append("%s shows no text, should read %r" % (name, token))
            elif not (band[0] <= box[0] <= band[0] + 4 and band[1] <= box[1] <= band[1] + 6):
                bad.append("%s text starts at %s, not at the label's place" % (name, box[:2]))
            else:
                bad.extend(self.text_width_problems(name, token, box[2] - box[0] + 1))

        titles = self.program.titles()
        wanted_titles = {"Licht", self.box_title} if want.get("box") else {"Licht"}
        if titles != wanted_titles:
            bad.append("open windows are %s, not %s" % (sorted(titles), sorted(wanted_titles)))
        return bad

    @staticmethod
    def text_width_problems(label, token, width):
        known = TEXT_WIDTHS.get(token)
        if known is not None:
            if abs(known - width) > 1:
                return ["%s text is %d px wide; %r was %d px" % (label, width, token, known)]
            return []
        for other in TEXT_GROUPS[label]:
            if other in TEXT_WIDTHS and abs(TEXT_WIDTHS[other] - width) < 3:
                return ["%s text is %d px wide, as %r was, not %r" % (label, width, other, token)]
        return [("learn", token, width)]

    def settled_mismatches(self, want):
        """Mismatches of a screen that holds still; new text widths are learnt from it."""
        first = self.mismatches(want, self.snap())
        bad = [b for b in first if not isinstance(b, tuple)]
        if bad or first == []:
            return bad
        time.sleep(0.1)  # learn only from a screen that shows the same twice
        if self.mismatches(want, self.snap()) != first:
            return ["the screen is still changing"]
        for _, token, width in first:
            TEXT_WIDTHS[token] = width
        for shorter, longer in ((LIGHT_ON, LIGHT_OFF), (DAY, NIGHT)):
            if shorter in TEXT_WIDTHS and longer in TEXT_WIDTHS and \
                    not TEXT_WIDTHS[shorter] < TEXT_WIDTHS[longer]:
                raise xs.Fatal("status texts: %r (%d px) should be shorter than %r (%d px)" % (
                    shorter, TEXT_WIDTHS[shorter], longer, TEXT_WIDTHS[longer]))
        return self.settled_mismatches(want)

    def box_aside(self):
        """Moves the error box off the window, as a person would drag it aside to see what
        the window shows behind it: the box opens over the window."""
        box = self.program.window(self.box_title)
        bx, by = self.server.origin(box)
        bw, bh = self.server.size(box)
        if bx >= self.ox + CLIENT_W or by >= self.oy + CLIENT_H or bx + bw <= self.ox or \
                by + bh <= self.oy:
            return
        self.inp.xdotool("windowmove", box.id, 10, 10)
        xs.wait_until("the error box to move aside",
                      lambda: self.server.origin(box)[0] + bw <= self.ox)

    def expect(self, want):
        if want.get("box"):
            self.box_aside()
        last = []

        def probe():
            last[:] = self.settled_mismatches(want)
            return not last

        try:
            xs.wait_until("the look", probe)
        except xs.Fatal:
            raise
        except Failure:
            raise Failure("look not reached:\n    " + "\n    ".join(last)) from None

    def steady(self, want):
        self.expect(want)
        end = time.monotonic() + STEADY
        while time.monotonic() < end:
            bad = self.settled_mismatches(want)
            if bad:
                raise Failure("look changed:\n    " + "\n    ".join(bad))
            time.sleep(0.1)
        if not self.program.alive():
            raise Failure("licht ended with status %s" % self.program.proc.returncode)

    # -- actions
    def screen_point(self, where):
        if isinstance(where, str):
            where = CONTROLS[where]
        if where[0] == "screen":
            return where[1], where[2]
        return self.ox + where[0], self.oy + where[1]

    def error_box(self, message):
        box = self.program.window(self.box_title)
        if box == self.win:
            raise Failure("the error box is the main window")
        bx, by = self.server.origin(box)
        bw, bh = self.server.size(box)
        # Select the box's text with the mouse, as a person copying it would, and read it
        # back from the selection. The text starts right of the icon: the leftmost dark
        # pixel of its first line.
        def first_text_pixel():
            pic = self.server.grab(bx, by, bw, bh)
            columns = range(bx + 56, bx + bw - 10)
            for top in range(by, by + bh):
                if any(max(pic.at(x, top)) < 90 for x in columns):
                    line = range(top, min(top + 12, by + bh))
                    return min(x for x in columns for y in line if max(pic.at(x, y)) < 90), top
            return None

        x, y = xs.wait_until("the error box's text", first_text_pixel)
        want = ex.error_box(message + ".")

        def selected():
            self.inp.down(x + 1, y + 5)
            self.inp.move(bx + bw - 3, by + bh - 3)
            self.inp.up()
            return self.server.selection_text()

        # Again until the bound, should a press have come before the box was ready for it.
        got = [None]

        def copied():
            got[0] = selected()
            return got[0] == want

        try:
            xs.wait_until("the error box's text to be selected", copied, timeout=10, interval=0.3)
        except Failure:
            raise Failure("error box text is %r, not %r" % (got[0], want)) from None

    def check_layout(self):
        snap = self.snap()
        theme = self.theme
        for colour, name in ((YELLOW, "yellow"), (NAVY, "navy")):
            if near(theme, colour, 40):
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
            if not near(self.px(snap, *side), BLACK, 100):
                raise Failure("the lamp's ring does not reach its box at %s" % (side,))
        for outside in ((47, 72), (113, 72), (80, 39), (80, 105)):
            if self.px(snap, *outside) != theme:
                raise Failure("the lamp reaches beyond its box at %s" % (outside,))

    def check_icon(self):
        # The window system holds the application icon with every size and its pixels as
        # the program carries them: 32-bit ARGB, the largest first.
        prop = self.win.get_full_property(self.server.atom("_NET_WM_ICON"), xs.Xatom.CARDINAL)
        if prop is None:
            raise Failure("the window has no icon")
        values, at, sizes = list(prop.value), 0, []
        while at + 2 <= len(values):
            width, height = values[at:at + 2]
            pixels = values[at + 2:at + 2 + width * height]
            if width != height or len(pixels) != width * height:
                raise Failure("icon entry at %d is %s x %s with %d pixels"
                              % (at, width, height, len(pixels)))
            with open(os.path.join(ICON_FOLDER, "licht-%d.rgba" % width), "rb") as rows:
                want = array.array("I", rows.read())
            if sys.byteorder != "little":
                want.byteswap()
            if pixels != list(want):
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

    def click(self, where, button=1, repeat=1):
        self.inp.click(*self.screen_point(where), button=button, repeat=repeat)

    def slow_double_click(self, where):
        # Two clicks on one spot, further apart in time than any double-click interval.
        x, y = self.screen_point(where)
        self.inp.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 1500, 1)

    def answer(self, key):
        self.inp.key(key)
        if key == "Return":
            xs.wait_until("the error box to close", lambda: self.program.titles() == {"Licht"})

    def close(self, which):
        title = self.box_title if which == "box" else which
        self.server.delete_window(self.program.window(title))

    def check_exit(self, want):
        status = self.program.wait_exit()
        if status != want:
            raise Failure("licht ended with status %s, not %s" % (status, want))

    def put(self, name, spec):
        self.pictures.put(spec, os.path.join(self.program.workdir, "Bilder", name))

    # What each step of a case does: its name, then its arguments.
    STEPS = {
        "look": expect,
        "steady": steady,
        "layout": check_layout,
        "geometry": check_geometry,
        "icon": check_icon,
        "framed": check_framed,
        "click": click,
        "dblclick": lambda self, where, button=1: self.click(where, button, repeat=2),
        "down": lambda self, where, button: self.inp.down(*self.screen_point(where), button),
        "up": lambda self, button: self.inp.up(button),
        "move": lambda self, where: self.inp.move(*self.screen_point(where)),
        "key": lambda self, *keys: self.inp.key(*keys),
        "key down": lambda self, key: self.inp.key_down(key),
        "key up": lambda self, key: self.inp.key_up(key),
        "clicks": lambda self, points: self.inp.clicks_at(map(self.screen_point, points)),
        "slow double-click": slow_double_click,
        "box": error_box,
        "answer": answer,
        "close": close,
        "exit": check_exit,
        "put": put,
    }

    def run(self, step):
        op, *args = step
        if op not in self.STEPS:
            raise ValueError("unknown step %r" % (op,))
        self.STEPS[op](self, *args)


def check_no_display(exe, workdir):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    try:
        done = subprocess.run([exe], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=xs.WAIT * 3)
    except subprocess.TimeoutExpired:
        raise Failure("licht kept running without a display") from None
    lines = done.stderr.decode("utf-8", "replace").splitlines()
    if done.returncode == 0:
        raise Failure("licht ended with status 0 without a display")
    if lines != ["licht: cannot open the X display (DISPLAY is not set)"]:
        raise Failure("stderr is not one line saying there is no X display: %r" % lines)
    if done.stdout:
        raise Failure("licht wrote to stdout: %r" % done.stdout)


def write_bilder(workdir, bilder, pictures):
    if bilder is None:
        return
    folder = os.path.join(workdir, "Bilder")
    os.mkdir(folder)
    for name, spec in bilder.items():
        if spec is not None:
            pictures.put(spec, os.path.join(folder, name))


def run_case(case, exe, server, pictures, artifacts):
    workdir = tempfile.mkdtemp(prefix="licht-e2e-case-")
    program = None
    try:
        write_bilder(workdir, case.bilder, pictures)
        if case.headless:
            check_no_display(exe, workdir)
            return None
        if case.wm:
            server.start_wm()
        program = xs.Program(server, exe, workdir, case.args, case.name_as).start()
        session = Session(server, program, xs.Input(server), pictures)
        session.attach()
        xs.run_steps(case.steps, session.run)
        return None
    except Exception as e:  # noqa: BLE001 - every failure is reported with its case
        detail = xs.failure_report(e, program)
        if artifacts:
            server.screenshot(artifacts, case.name)
        return detail
    finally:
        try:
            server.release_everything()
            if program is not None:
                program.stop()
            if case.wm:
                server.stop_wm()
        finally:
            shutil.rmtree(workdir, ignore_errors=True)


def run_cases(suite, cases, run_one):
    """Runs the cases one after the other on one X server, with the pictures each asks for
    made once, and prints a line for each. run_one(case, server, pictures) returns None or
    what went wrong. Returns how many passed (or failed as marked in their xfail) and how
    many did not."""
    tally = xs.Tally()
    scratch = tempfile.mkdtemp(prefix="licht-%s-" % suite)
    server = xs.XServer()
    try:
        server.start()
        pictures = PictureMaker(scratch)
        for case in cases:
            began = time.monotonic()
            problem = run_one(case, server, pictures)
            took = time.monotonic() - began
            xfail = getattr(case, "xfail", "")
            if problem is None and not xfail:
                verdict = "PASS"
            elif problem is not None and xfail:
                verdict = "XFAIL"
                problem = "expected: %s\n  %s" % (xfail, problem)
            elif problem is None:
                verdict, problem = "XPASS", "passes now; remove its xfail mark (%s)" % xfail
            else:
                verdict = "FAIL"
            tally.add(verdict, case.name, took, problem)
    finally:
        server.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return tally.passed, tally.failed


def run_table(suite, cases, tools, run_case, verbose_help):
    """The whole of a table script that drives the program named on its command line
    through the accessibility bus: it needs `tools`, ends through its clean-up when asked to
    stop, and runs the cases with run_case(case, exe, server, pictures, verbose), which
    prints more with -v (`verbose_help`). Returns the script's exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("licht")
    parser.add_argument("-v", dest="verbose", action="store_true", help=verbose_help)
    opts = parser.parse_args()
    exe = os.path.abspath(opts.licht)
    xs.require_tools(suite, tools)
    xs.clean_up_on_termination()

    passed, failed = run_cases(suite, cases, lambda case, server, pictures: run_case(
        case, exe, server, pictures, opts.verbose))
    print("%s: %d passed, %d failed" % (suite, passed, failed))
    return 1 if failed else 0

def main():
    opts = xs.options("cases")
    exe = os.path.abspath(opts.licht)
    xs.require_tools("e2e", ("Xvfb", "openbox", "xdotool", "convert", "import"))
    xs.clean_up_on_termination()

    cases = [c for c in CASES if not opts.select or opts.select in c.name]
    passed, failed = run_cases("e2e", cases, lambda case, server, pictures: run_case(
        case, exe, server, pictures, opts.artifacts))
    print("status text widths seen (px): %s" % TEXT_WIDTHS)
    print("e2e: %d passed, %d failed" % (passed, failed))
    return 1 if failed or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
