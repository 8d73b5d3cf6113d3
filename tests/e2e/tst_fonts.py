"""The real `licht` under Xvfb with the desktop's font set through a real platform theme.

qt6ct is the platform theme: its configuration, in an XDG_CONFIG_HOME of the test's own,
names the theme font. For each font of the table every control keeps its place and size,
and each of the five captions shows whole. That is judged from the screen's pixels alone:
the caption's ink lies inside its control, clear of the button's frame or of the panel's
bevel and focus line, and has the width, height and amount of ink of the same text drawn
whole (by text_sample, on the same display) at the theme's size or a smaller one. A row
beside those writes the theme's settings anew while the lamp is on: the window stays yellow
and its captions fit the new font. And rows that rewrite the theme's colour scheme before
the first Einschalten, in a folder without pictures: the failed switch-on turns the window
yellow, and both panels with it, as they still follow the window; a failed switch-off turns
all three navy.

    python3 -m pytest tst_fonts.py --licht /path/to/licht --text-sample /path/to/text_sample
                      [-k NAME] [--artifacts DIR] [--shots DIR]

How each caption showed is printed: a failed row's report shows it, -s shows it as it comes.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import window as w  # noqa: E402
import xsession as xs  # noqa: E402
from harness import Failure  # noqa: E402

# The family the theme rows name in qt6ct's settings (tools/setup.sh installs it). The
# toolkit's own font is whatever the machine's font configuration makes of "Sans Serif":
# DejaVu Sans on a bare Debian, Noto Sans or Cantarell on many desktops; its captions are
# compared with samples in the family the toolkit resolves there.
FAMILY = "DejaVu Sans"
CLIENT_W, CLIENT_H = ex.CLIENT[2:]
LAMP = ex.centre("ShpL")  # the lamp's white middle
RING = (ex.CONTROLS["ShpL"][0] + 2, LAMP[1])  # inside its black ring
WINDOW = (10, 10)  # a spot of bare window

# Control: (left, top, width, height, caption, (margin left and right, margin top and bottom)).
# The margins are how far the caption's ink stays from the control's edge: a button's 1-pixel
# frame, and to the left and right half of the 6-pixel button margin that Fusion puts between
# a label and the frame; a panel's 1-pixel bevel (the focus frame's line inside it may cross
# the caption rather than cost it its size).
CONTROLS = {name: (*ex.CONTROLS[name], ex.CAPTIONS[name],
                   (1 + 3, 1) if name.startswith("Bt") else (1, 1))
            for name in ("BtAn", "BtAus", "BtEnde", "PnL", "PnTz")}
# The switch buttons draw their captions in one size, the largest at which both fit.
PAIR = ("BtAn", "BtAus")

INK = 64  # a pixel that differs this much from its background belongs to the ink's box
LINE_TOLERANCE = 1  # pixels of width and height by which a caption may differ from a sample
MASS_TOLERANCE = 0.10  # share of ink by which it may differ

# name, theme font in points (None: no platform theme, the toolkit's own 9-pt font), keys
# pressed after the start, the panel that then has the focus.
FONTS = [
    ("toolkit's own font", None, (), None),
    ("theme 8 pt", 8, (), None),
    ("theme 9 pt", 9, (), None),
    ("theme 10 pt", 10, (), None),
    ("theme 11 pt", 11, (), None),
    ("theme 12 pt", 12, (), None),
    ("theme 13 pt", 13, (), None),
    ("theme 14 pt", 14, (), None),
    ("theme 15 pt", 15, (), None),
    ("theme 16 pt", 16, (), None),
    ("theme 11 pt, Tageszeit focused", 11, ("Left",), "PnTz"),
    ("theme 16 pt, Lampe focused", 16, ("Tab", "Tab", "Right"), "PnL"),
]
# name, theme font at the start, theme font written while the lamp is on: the window stays
# yellow, as the state it shows, and the captions fit the new font.
RELOADS = [
    ("lamp on, theme 9 pt rewritten to 14 pt", 9, 14),
]
# name, the colour scheme of qt6ct's own (in /usr/share/qt6ct/colors) that the theme's
# settings are rewritten to before the first Einschalten, with no pictures to load.
SCHEMES = [("colour scheme rewritten to %s, then no pictures" % scheme, scheme)
           for scheme in ("darker", "airy", "sand")]
SCHEME_FOLDER = "/usr/share/qt6ct/colors"
PANEL_SPOTS = [(ex.CONTROLS[name][0] + 5, ex.CONTROLS[name][1] + 9) for name in ("PnL", "PnTz")]


def qt6ct_conf(points, scheme=None):
    # What qt6ct writes: the font as QFont::toString() gives it with Qt 6 (QSettings quotes
    # it for the commas), and the colour scheme where one is chosen.
    font = "%s,%d,-1,5,400,0,0,0,0,0,0,0,0,0,0,1" % (FAMILY, points)
    colours = "custom_palette=false\n"
    if scheme:
        colours = "color_scheme_path=%s\ncustom_palette=true\n" % (
            os.path.join(SCHEME_FOLDER, scheme + ".conf"))
    return "[Appearance]\n%sstyle=Fusion\n\n[Fonts]\ngeneral=\"%s\"\n" % (colours, font)


def rewrite_conf(server, points, text):
    """The theme's settings written anew as qt6ct's own dialog saves them: aside, then
    renamed into place."""
    conf = os.path.join(server.home, "theme-%d" % points, "qt6ct", "qt6ct.conf")
    with open(conf + ".new", "w") as f:
        f.write(text)
    os.replace(conf + ".new", conf)


class ThemedServer(xs.XServer):
    """Everything started on this server gets qt6ct as its platform theme, configured with
    the font in `points` (None: no theme)."""

    points = None

    def env(self):
        env = super().env()
        if self.points is not None:
            config = os.path.join(self.home, "theme-%d" % self.points)
            os.makedirs(os.path.join(config, "qt6ct"), exist_ok=True)
            with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
                f.write(qt6ct_conf(self.points))
            env.update(QT_QPA_PLATFORMTHEME="qt6ct", XDG_CONFIG_HOME=config)
        return env


# --- ink ------------------------------------------------------------------------------
class Ink:
    """Where a caption's pixels are, and how much ink it has: the sum of every pixel's
    coverage, which, unlike a count of pixels, hardly depends on where a smoothed glyph's
    edges fall. Only what lies within a pixel of the box counts, so that a focus line or a
    frame's shading further off does not."""

    def __init__(self, diffs):
        # diffs: {(x, y): how much the pixel differs from its background}
        inked = [p for p, d in diffs.items() if d >= INK]
        self.box, self.mass = None, 0.0
        if not inked:
            return
        self.box = (min(x for x, _ in inked), min(y for _, y in inked),
                    max(x for x, _ in inked), max(y for _, y in inked))
        x0, y0, x1, y1 = self.box
        near = [d for (x, y), d in diffs.items() if x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1]
        self.mass = sum(near) / max(near)

    @property
    def size(self):
        x0, y0, x1, y1 = self.box
        return x1 - x0 + 1, y1 - y0 + 1

    def __str__(self):
        if not self.box:
            return "no ink"
        return "ink %dx%d at %d,%d, %.0f px worth" % (*self.size, *self.box[:2], self.mass)


def sample_ink(path):
    """The ink of a sample as text_sample writes it: dark text on white, in grey."""
    from PIL import Image  # python3-pil, which the tools' check names where it is missing
    with Image.open(path) as picture:
        if picture.mode != "L":
            raise Failure("%s is no 8-bit grey picture but %s" % (path, picture.mode))
        width, pixels = picture.width, picture.tobytes()
    return Ink({(i % width, i // width): 255 - v for i, v in enumerate(pixels) if v < 255})


def samples(tool, server, points, texts, folder, family=None):
    """{text: [(pixel size or "N pt", Ink)]}: the texts drawn whole at `points` and at every
    smaller pixel size, by the helper on the same display, in `family` or, for None, in the
    toolkit's own font."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run([tool, folder, family or "-", str(points), *texts], env=server.env(),
                   check=True, timeout=h.WAIT * 3, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    result = {}
    for index, text in enumerate(texts):
        found = []
        for name in os.listdir(folder):
            stem, _ = os.path.splitext(name)
            i, size = stem.split("-")
            if int(i) == index:
                label = "%g pt" % points if size == "0" else "%s px" % size
                found.append((int(size) or 1000, label, sample_ink(os.path.join(folder, name))))
        result[text] = [(label, ink) for _, label, ink in sorted(found, reverse=True)]
    return result


def caption_ink(snap, ox, oy, control):
    """The ink inside a control's frame or bevel. The background is taken row by row as the
    row's most common colour: buttons are shaded from top to bottom, and a caption covers
    only part of any row."""
    left, top, width, height, _, _ = CONTROLS[control]
    if control.startswith("Bt"):
        # Inside the frame; the rounded corners lie outside the rows looked at.
        x0, x1, y0, y1 = left + 1, left + width - 1, top + 2, top + height - 2
    else:
        # Inside the bevel, less the focus line's two ends, far from a centred caption; its
        # top and bottom rows are looked at, where ink would show against the line.
        x0, x1, y0, y1 = left + 2, left + width - 2, top + 1, top + height - 1
    diffs = {}
    for y in range(y0, y1):
        row = [snap.at(ox + x, oy + y) for x in range(x0, x1)]
        background = max(set(row), key=row.count)
        for x, colour in zip(range(x0, x1), row):
            d = max(abs(a - b) for a, b in zip(colour, background))
            if d:
                diffs[(x - left, y - top)] = d
    return Ink(diffs)


def fits(sample, width, height, margin):
    """Whether a caption drawn whole as `sample` shows has room inside a control of that size,
    clear of its margins, with a pixel to spare on each side: whether it fits there depends
    on the font the machine resolves, not on the caption alone."""
    sw, sh = sample.size
    mx, my = margin
    return sw <= width - 2 * mx - 2 and sh <= height - 2 * my - 2


def whole_at(ink, candidates):
    """The first sample (largest first) whose ink has the caption's width, height and mass."""
    w, h = ink.size
    for label, sample in candidates:
        if not sample.box:
            continue
        sw, sh = sample.size
        if (abs(w - sw) <= LINE_TOLERANCE and abs(h - sh) <= LINE_TOLERANCE
                and abs(ink.mass - sample.mass) <= MASS_TOLERANCE * sample.mass):
            return label
    return None


# --- one font -------------------------------------------------------------------------
def check_geometry(snap, ox, oy, window_colour):
    """Each control's frame or bevel lies on its layout edges, with the window around it."""
    problems = []
    for name, (left, top, width, height, _, _) in CONTROLS.items():
        mid_y, mid_x = top + height // 2, left + width // 2
        for inside, outside in (((left, mid_y), (left - 1, mid_y)),
                                ((left + width - 1, mid_y), (left + width, mid_y)),
                                ((mid_x, top), (mid_x, top - 1)),
                                ((mid_x, top + height - 1), (mid_x, top + height))):
            edge = snap.at(ox + inside[0], oy + inside[1])
            beyond = snap.at(ox + outside[0], oy + outside[1])
            if beyond != window_colour or edge == window_colour:
                problems.append("%s: its edge at %s is %s, beside it %s is %s" % (
                    name, inside, h.hexcolour(edge), outside, h.hexcolour(beyond)))
    return problems


def painted(server, ox, oy, lamp_colour=ex.WHITE):
    """The client area once the window is painted: the lamp's ring black around its middle
    (white until the lamp is switched on), on a window that is not black as an unpainted one
    is."""
    snap = server.grab(ox, oy, CLIENT_W, CLIENT_H)
    ring, lamp = snap.at(ox + RING[0], oy + RING[1]), snap.at(ox + LAMP[0], oy + LAMP[1])
    window = snap.at(ox + WINDOW[0], oy + WINDOW[1])
    if h.close(ring, ex.BLACK, 40) and lamp == lamp_colour and window != ex.BLACK:
        return snap
    return None


def focus_line_shows(snap, ox, oy, control, window_colour):
    left, top, width, height, _, _ = CONTROLS[control]
    points = ((left + width // 2, top + 1), (left + width // 2, top + height - 2),
              (left + 1, top + height // 2), (left + width - 2, top + height // 2))
    return all(snap.at(ox + x, oy + y) != window_colour for x, y in points)


class Row:
    """One font of the table: the program started with it, looked at once settled."""

    def __init__(self, name, points, keys, focused):
        self.name, self.points, self.keys, self.focused = name, points, keys, focused
        self.program = None
        self.seen = []  # what each caption showed as, for the report

    def run(self, exe, tool, server, scratch, default_samples, record):
        server.points = self.points
        workdir = tempfile.mkdtemp(prefix="licht-fonts-", dir=scratch)
        self.program = record.start(xs.Program(server, exe, workdir))
        win = self.program.window(ex.TITLE)
        ox, oy = server.origin(win)
        if self.keys:
            # Keys go to the window once it is there and painted.
            h.wait_until("the window to be painted", lambda: painted(server, ox, oy))
            xs.Input(server).key(*self.keys)

        def settled():
            # Painted, two grabs in a row alike, and the focus frame on the panel that should
            # have the focus and on no other.
            first = painted(server, ox, oy)
            time.sleep(0.1)
            second = painted(server, ox, oy)
            if not first or not second or first.data != second.data:
                return None
            window_colour = second.at(ox + WINDOW[0], oy + WINDOW[1])
            for name in ("PnL", "PnTz"):
                if focus_line_shows(second, ox, oy, name, window_colour) != (name == self.focused):
                    raise Failure("%s %s the focus frame" % (
                        name, "lacks" if name == self.focused else "shows"))
            return second

        snap = h.wait_until("the window to settle", settled)
        return self.check_captions(snap, ox, oy, self.points, tool, server, workdir,
                                   default_samples)

    def check_captions(self, snap, ox, oy, points, tool, server, workdir, default_samples):
        """Each control on its layout edges, and its caption whole at `points` or smaller."""
        problems = check_geometry(snap, ox, oy, snap.at(ox + WINDOW[0], oy + WINDOW[1]))
        family = FAMILY if points else None  # the theme's, or the toolkit's own
        points = points or 9  # the toolkit's own font is 9 pt
        captions = [c[4] for c in CONTROLS.values()]
        sampled = samples(tool, server, points, captions, os.path.join(workdir, "samples"),
                          family)
        def fits_whole(name):
            _, _, width, height, caption, margin = CONTROLS[name]
            return fits(sampled[caption][0][1], width, height, margin)

        seen, sizes = {}, {}
        for name, (_, _, width, height, caption, margin) in CONTROLS.items():
            ink = caption_ink(snap, ox, oy, name)
            seen[name] = ink
            if not ink.box:
                problems.append("%s: no caption to be seen" % name)
                continue
            x0, y0, x1, y1 = ink.box
            mx, my = margin
            if x0 < mx or y0 < my or x1 > width - 1 - mx or y1 > height - 1 - my:
                problems.append("%s: %s reaches into the %dx%d-px margins of its %dx%d control"
                                % (name, ink, mx, my, width, height))
            size = sizes[name] = whole_at(ink, sampled[caption])
            self.seen.append("%s: %s, %s" % (name, ink, "whole at %s" % size if size else "cut"))
            alike = PAIR if name in PAIR else (name,)
            if size is None:
                problems.append('%s: %s is not "%s" drawn whole at %d pt or smaller' % (
                    name, ink, caption, points))
            elif points <= 9 and size != "%g pt" % points and all(map(fits_whole, alike)):
                problems.append("%s: drawn at %s, though %s at %d pt" % (
                    name, size, "both switch captions fit" if name in PAIR else "it fits",
                    points))
        if None not in (sizes.get(name) for name in PAIR) and sizes["BtAn"] != sizes["BtAus"]:
            problems.append("the switch buttons differ: BtAn at %s, BtAus at %s" % (
                sizes["BtAn"], sizes["BtAus"]))
        # The theme's font is the one in use: a larger one makes "Ende" taller than the
        # toolkit's own 9-pt font does.
        ende = seen["BtEnde"]
        if points >= 11 and ende.box and ende.size[1] <= default_samples["Ende"][0][1].size[1]:
            problems.append("the theme's %d-pt font is not in use: %s" % (points, ende))
        return problems


class ReloadRow(Row):
    """The lamp switched on, then the theme's settings written anew with another font, as
    qt6ct's own dialog saves them: aside, then renamed into place. The toolkit polishes the
    window anew; the window must keep the yellow of the state it shows while its captions
    fit the new font."""

    def __init__(self, name, points, reloaded):
        super().__init__(name, points, (), None)
        self.reloaded = reloaded

    def run(self, exe, tool, server, scratch, default_samples, record):
        server.points = self.points
        workdir = tempfile.mkdtemp(prefix="licht-fonts-", dir=scratch)
        # The program's own pictures: the lamp's picture must be found to switch it on.
        shutil.copytree(os.path.join(HERE, os.pardir, os.pardir, "Bilder"),
                        os.path.join(workdir, "Bilder"))
        self.program = record.start(xs.Program(server, exe, workdir))
        win = self.program.window(ex.TITLE)
        ox, oy = server.origin(win)
        h.wait_until("the window to be painted", lambda: painted(server, ox, oy))
        bx, by = ex.centre("BtAn")
        xs.Input(server).click(ox + bx, oy + by)
        def lit():
            snap = painted(server, ox, oy, ex.CREAM)
            return snap if snap and snap.at(ox + WINDOW[0], oy + WINDOW[1]) == ex.YELLOW else None

        before = caption_ink(h.wait_until("the lamp to go on", lit), ox, oy, "BtEnde")

        rewrite_conf(server, self.points, qt6ct_conf(self.reloaded))

        def settled():
            # The new font in use ("Ende" drawn taller), and two grabs in a row alike.
            first = painted(server, ox, oy, ex.CREAM)
            time.sleep(0.1)
            second = painted(server, ox, oy, ex.CREAM)
            if not first or not second or first.data != second.data:
                return None
            ende = caption_ink(second, ox, oy, "BtEnde")
            return ende.box and before.box and ende.size[1] > before.size[1] and second

        try:
            snap = h.wait_until("the new font to show", settled)
        except Failure:
            snap = server.grab(ox, oy, CLIENT_W, CLIENT_H)
            return ["the window did not take the new font: Ende is %s, before %s" % (
                caption_ink(snap, ox, oy, "BtEnde"), before)] + self.colour_problems(snap, ox, oy)
        problems = self.colour_problems(snap, ox, oy)
        return problems + self.check_captions(snap, ox, oy, self.reloaded, tool, server,
                                              workdir, default_samples)

    @staticmethod
    def colour_problems(snap, ox, oy):
        problems = []
        for what, (x, y) in [("window", WINDOW)] + list(zip(("Lampe", "Tageszeit"), PANEL_SPOTS)):
            colour = snap.at(ox + x, oy + y)
            if colour != ex.YELLOW:
                problems.append("%s is %s after the theme changed, not yellow" % (
                    what, h.hexcolour(colour)))
        return problems


class SchemeRow(Row):
    """The theme's colour scheme rewritten while the window still shows the theme's colours,
    then the lamp switched on and off with no pictures to load. The theme tool hands every
    widget the new scheme's palette; the panels, which have no colour of their own yet, must
    still show the window's colour when a handler changes it."""

    def __init__(self, name, scheme):
        super().__init__(name, 9, (), None)
        self.scheme = scheme

    def run(self, exe, tool, server, scratch, default_samples, record):
        server.points = self.points
        workdir = tempfile.mkdtemp(prefix="licht-fonts-", dir=scratch)  # no Bilder/ in it
        self.program = record.start(xs.Program(server, exe, workdir))
        session = w.Session(server, self.program, xs.Input(server), None)
        session.attach()
        before = session.theme
        rewrite_conf(server, self.points, qt6ct_conf(self.points, self.scheme))

        def recoloured():
            colour = session.px(session.snap(), *w.WINDOW_POINTS[0])
            return colour if colour != before else None

        session.theme = h.wait_until("the new colour scheme to show", recoloured)
        self.seen.append("scheme %s: window %s, was %s" % (
            self.scheme, h.hexcolour(session.theme), h.hexcolour(before)))
        # The box is only seen to be open: its text is read from its pixels elsewhere, in the
        # toolkit's own colours, which a dark scheme turns round.
        on = w.look(w.START, window=w.YELLOW, panels=w.YELLOW)
        off = w.look(w.START, window=w.NAVY, panels=w.NAVY)
        h.run_steps([
            ("look", w.START),
            ("click", "BtAn"), ("look", w.look(on, box=True)),
            ("answer", "Return"), ("steady", on),
            ("click", "BtAus"), ("look", w.look(off, box=True)),
            ("answer", "Return"), ("steady", off),
        ], session.run)
        return []


ROWS = ([Row(*fields) for fields in FONTS] + [ReloadRow(*fields) for fields in RELOADS] +
        [SchemeRow(*fields) for fields in SCHEMES])


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("e2e_fonts", ("Xvfb", "xdotool", "import", "qt6ct"),
               (xs.XLIB, ("PIL", "python3-pil")))


@pytest.fixture(scope="module")
def server():
    """One server for every row; each row sets the theme's font before it starts the program."""
    server = ThemedServer()
    try:
        yield server.start()
    finally:
        server.stop()


@pytest.fixture(scope="module")
def default_samples(text_sample, server, scratch):
    """"Ende" in the toolkit's own 9-pt font, for telling the theme's larger font in use."""
    server.points = None
    return samples(text_sample, server, 9, ["Ende"], os.path.join(scratch, "plain"))


@pytest.fixture(scope="session")
def shots(request):
    folder = request.config.getoption("shots")
    return os.path.abspath(folder) if folder else None


@pytest.mark.parametrize("row", h.params(ROWS))
def test_row(row, licht, text_sample, server, scratch, default_samples, shots, record):
    try:
        problems = row.run(licht, text_sample, server, scratch, default_samples, record)
    finally:
        if shots:
            server.screenshot(shots, row.name)
        print("  " + "\n  ".join(row.seen), flush=True)
    if problems:
        raise Failure("\n".join(problems))
