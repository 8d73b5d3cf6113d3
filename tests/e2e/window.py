"""The program's window on an X server as several end-to-end scripts drive and check it:
what it must look like in each state, the pictures it is given to show, and Session, which
drives it through X input and checks the screen's pixels step by step."""

import os
import shutil
import subprocess
import time

import expected as ex
from harness import Failure, Fatal, close, hexcolour, wait_until


# --- the window's looks ---------------------------------------------------------------
# The program's own colours come with the expected looks; the pictures' colours are far
# from those and from each other, so that a pixel tells which file is shown even through
# JPEG's rounding.
BLACK, NAVY, RED, WHITE, YELLOW = ex.BLACK, ex.NAVY, ex.RED, ex.WHITE, ex.YELLOW
LAKE_Y = (0x20, 0xC0, 0x40)  # Bilder/See_gelb.jpg
LAKE_B = (0xC0, 0x40, 0xC0)  # Bilder/See_blau.jpg
LAKE_R = (0x40, 0xC0, 0xC0)  # Bilder/See_rot.jpg
LAKE_NEW = (0xA0, 0x60, 0x20)  # a picture rewritten while the program runs
LAKE_OF = {ex.PICTURES["yellowLake"]: LAKE_Y, ex.PICTURES["blueLake"]: LAKE_B,
           ex.PICTURES["redLake"]: LAKE_R}

EXACT = 3  # painted fills
JPEG_TOL = 14  # solid colours through a quality-100 JPEG
INK = 60  # a text pixel differs at least this much from the background
STEADY = 0.8  # how long "nothing happens" is watched

# Where things are, in client coordinates of the main window.
CLIENT_POS, (CLIENT_W, CLIENT_H) = ex.CLIENT[:2], ex.CLIENT[2:]
WINDOW_POINTS = [(10, 10), (20, 250), (300, 395), (120, 230)]
PANEL_POINTS = {"PnL": [(60, 275), (290, 286)], "PnTz": [(60, 323), (295, 334)]}
# Middle of each panel, where its caption is drawn.
CAPTION_AREA = {"PnL": (132, 274, 212, 289), "PnTz": (132, 322, 212, 337)}
LAMP = ex.centre("ShpL")  # centre of the lamp's box: the fill
RING = (ex.CONTROLS["ShpL"][0] + 2, LAMP[1])  # inside the 5-px black ring
IMAGE = ex.CONTROLS["Image1"]  # the picture area
LABEL_BAND = {"LbL": (40, 296, 312, 318), "LbTz": (40, 344, 312, 372)}


def left_part(panel):
    x, y, _, h = ex.CONTROLS[panel]
    return x + 30, y + h // 2


CONTROLS = {name: ex.centre(name) for name in ("BtAn", "BtAus", "BtEnde", "Image1")}
# The panels are pressed on their left part, clear of the caption.
CONTROLS.update(PnL=left_part("PnL"), PnTz=left_part("PnTz"), window=(20, 250))
OUTSIDE = ("screen", 300, 700)  # a spot of the bare screen, away from every window

# window/panels/lamp/text: colours; picture: colour, "initial" (the built-in start picture)
# or None (nothing: the window colour shows); rows: the picture's height, below which the
# window colour shows; lbl/lbtz: which status text, None for none.
START = dict(window="theme", panels="theme", picture="initial", rows=189, lamp=WHITE,
             lbl=None, lbtz=None)
LIGHT_ON, LIGHT_OFF = ex.TEXTS["lightOn"], ex.TEXTS["lightOff"]
DAY, NIGHT, ALARM_TEXT = ex.TEXTS["day"], ex.TEXTS["night"], ex.TEXTS["alarm"]


def state(name):
    """One of the window's states, with these scripts' lakes for its picture."""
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
                                "xc:%s" % hexcolour(colour), "-quality", "100", prefix + out],
                               check=True, timeout=60)
            self.made[spec] = out
        return self.made[spec]

    def put(self, spec, target):
        # Through a new name, so the program never reads a half-written file.
        tmp = target + ".new"
        shutil.copyfile(self.path(spec), tmp)
        os.replace(tmp, target)


def write_bilder(workdir, bilder, pictures):
    """The program's Bilder/ folder with the pictures `bilder` names ({file: spec}, None for
    a file left out); no folder at all for bilder None."""
    if bilder is None:
        return
    folder = os.path.join(workdir, "Bilder")
    os.mkdir(folder)
    for name, spec in bilder.items():
        if spec is not None:
            pictures.put(spec, os.path.join(folder, name))


# --- the window on the screen: its looks checked, driven by mouse and keys -------------
# Widths of the status texts as first seen, so that later sightings must agree.
TEXT_WIDTHS = {}
TEXT_GROUPS = {"LbL": (LIGHT_ON, LIGHT_OFF, ALARM_TEXT), "LbTz": (DAY, NIGHT, ALARM_TEXT)}


class Session:
    """The program's window on an X server, driven through `inp` (an xsession.Input) and
    checked on the screen's pixels, step by step: see STEPS."""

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
            return (close(self.px(snap, *RING), BLACK, 40) and self.px(snap, *LAMP) == WHITE
                    and colours[0] != BLACK and all(c == colours[0] for c in colours) and snap)

        snap = wait_until("the window to be painted", painted)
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
                 if not close(self.px(snap, x, y), background, INK)]
        if not found:
            return None
        return (min(x for x, _ in found), min(y for _, y in found),
                max(x for x, _ in found), max(y for _, y in found))

    def has_colour(self, snap, area, colour, tol=70):
        x0, y0, x1, y1 = area
        return any(close(self.px(snap, x, y), colour, tol)
                   for y in range(y0, y1) for x in range(x0, x1))

    def mismatches(self, want, snap):
        if not self.program.alive():
            raise Fatal("licht ended with status %s" % self.program.proc.returncode)
        bad = []

        def check(what, point, colour, tol):
            got = self.px(snap, *point)
            if not close(got, colour, tol):
                bad.append("%s at %s is %s, not %s" % (what, point, hexcolour(got),
                                                       hexcolour(colour)))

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
                    bad.append("%s caption shows no %s" % (name, hexcolour(text)))
            for name, band in LABEL_BAND.items():
                if want.get(name.lower()) and not self.has_colour(snap, band, text):
                    bad.append("%s text shows no %s" % (name, hexcolour(text)))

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
                raise Fatal("status texts: %r (%d px) should be shorter than %r (%d px)" % (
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
        wait_until("the error box to move aside",
                   lambda: self.server.origin(box)[0] + bw <= self.ox)

    def expect(self, want):
        if want.get("box"):
            self.box_aside()
        last = []

        def probe():
            last[:] = self.settled_mismatches(want)
            return not last

        try:
            wait_until("the look", probe)
        except Fatal:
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

        x, y = wait_until("the error box's text", first_text_pixel)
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
            wait_until("the error box's text to be selected", copied, timeout=10, interval=0.3)
        except Failure:
            raise Failure("error box text is %r, not %r" % (got[0], want)) from None

    def click(self, where, button=1, repeat=1):
        self.inp.click(*self.screen_point(where), button=button, repeat=repeat)

    def slow_double_click(self, where):
        # Two clicks on one spot, further apart in time than any double-click interval.
        x, y = self.screen_point(where)
        self.inp.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 1500, 1)

    def answer(self, key):
        self.inp.key(key)
        if key == "Return":
            wait_until("the error box to close", lambda: self.program.titles() == {"Licht"})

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
