#!/usr/bin/env python3
"""The real `licht` program on screens of many sizes and scales, each on an X server of its own.

For every row of the table: the whole window, with its frame where a window manager draws one,
lies on the screen (a window larger than the screen keeps its top-left corner there), its
client area is 313 x 409 pixels times the scale, and a click on "Einschalten" turns it yellow.
Where the screen has room, the window stays at its layout position, 1018,128.

    tst_screens.py /path/to/licht [-k SUBSTRING] [--artifacts DIR]

Exit status 0 when every row passed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import xsession as xs  # noqa: E402
from expected import BLACK, YELLOW  # noqa: E402
from xsession import Failure  # noqa: E402

LAYOUT_POS, (CLIENT_W, CLIENT_H) = ex.CLIENT[:2], ex.CLIENT[2:]
LAKE_Y = (0x20, 0xC0, 0x40)  # Bilder/See_gelb.jpg, far from every colour of the window
# In client coordinates at scale 1:
WINDOW_POINTS = [(10, 10), (20, 250), (300, 395), (120, 230)]
RING = (ex.CONTROLS["ShpL"][0] + 2, ex.centre("ShpL")[1])  # inside the lamp's black ring
PICTURE = ex.centre("Image1")
BT_AN = ex.centre("BtAn")
EXACT = 3
JPEG_TOL = 14


@dataclass
class Screen:
    size: str  # WIDTHxHEIGHT
    wm: bool  # under openbox
    dpi: int = None  # Xft.dpi; None leaves Qt at scale 1
    at: tuple = None  # where the window must open, in screen pixels: the frame's corner

    @property
    def name(self):
        parts = [self.size]
        if self.dpi:
            parts.append("Xft.dpi %d" % self.dpi)
        parts.append("openbox" if self.wm else "no window manager")
        return ", ".join(parts)

    @property
    def scale(self):
        return (self.dpi or 96) / 96


# Where the screen has room, the frame's corner (the client's without a window manager) stays
# at the layout position, scaled; elsewhere only what holds on every screen is checked.
ROWS = [
    Screen("800x600", False),
    Screen("800x600", True),
    Screen("1024x768", False),
    Screen("1024x768", True),
    Screen("1280x1024", False),
    Screen("1280x1024", True),
    Screen("1920x1080", False, at=LAYOUT_POS),
    Screen("1920x1080", True, at=LAYOUT_POS),
    Screen("2560x1440", True, dpi=144, at=(1527, 192)),
    Screen("2560x1440", True, dpi=192),
    Screen("1600x900", False, at=LAYOUT_POS),
    Screen("1600x900", True, at=LAYOUT_POS),
    # A scale that does not divide the pixels evenly, where the window must move on both axes,
    # and a window taller than the screen.
    Screen("1024x768", True, dpi=144),
    Screen("1024x768", False, dpi=120),
    Screen("800x600", True, dpi=192),
]


def scaled(value, scale):
    return int(value * scale + 0.5)


class Row:
    def __init__(self, screen, server, program):
        self.screen, self.server, self.program = screen, server, program
        self.width, self.height = (int(v) for v in screen.size.split("x"))
        self.s = screen.scale
        self.win = None

    def geometry(self):
        """(frame rectangle, client rectangle) in screen pixels."""
        ox, oy = self.server.origin(self.win)
        return self.server.frame(self.win), (ox, oy) + self.server.size(self.win)

    def placement_problems(self, frame, client):
        x, y, w, h = frame
        bad = []
        if self.screen.wm and frame == client:
            bad.append("the window manager has not framed the window")
        for axis, start, length, room in (("x", x, w, self.width), ("y", y, h, self.height)):
            if length <= room:
                if start < 0 or start + length > room:
                    bad.append("frame runs %d..%d on %s, off the screen's 0..%d" %
                               (start, start + length, axis, room))
            elif start != 0:
                bad.append("frame larger than the screen on %s starts at %d, not 0" % (axis, start))
        if not 0 <= client[1] < self.height:
            bad.append("the client area's top edge (y %d) is off the screen" % client[1])
        if self.screen.at and (x, y) != self.screen.at:
            bad.append("frame's corner is at %d,%d, not %d,%d" % ((x, y) + self.screen.at))
        want = (scaled(CLIENT_W, self.s), scaled(CLIENT_H, self.s))
        if client[2:] != want:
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

    def run(self):
        self.win = self.program.window(ex.TITLE)
        last = []

        def placed():
            if not self.program.alive():
                raise xs.Fatal("licht ended with status %s" % self.program.proc.returncode)
            frame, client = self.geometry()
            last[:] = self.placement_problems(frame, client)
            return not last and (frame, client)

        try:
            frame, client = xs.wait_until("the window's place", placed)
        except xs.Fatal:
            raise
        except Failure:
            raise Failure("; ".join(last)) from None

        if len(self.window_colours(client)) < 2:
            raise Failure("too little of the window is on the screen to judge its colour")

        def painted():
            colours = [c for _, c in self.window_colours(client)]
            return (xs.close(self.pixel(client, RING), BLACK, 40) and
                    all(c == colours[0] for c in colours) and colours[0] != YELLOW)

        xs.wait_until("the window to be painted", painted)
        xs.Input(self.server).click(*self.point(client, BT_AN))

        def yellow():
            wrong = ["window at %s is %s" % (p, xs.hexcolour(c))
                     for p, c in self.window_colours(client) if not xs.close(c, YELLOW, EXACT)]
            c = self.pixel(client, PICTURE)
            if not xs.close(c, LAKE_Y, JPEG_TOL):
                wrong.append("picture is %s" % xs.hexcolour(c))
            last[:] = wrong
            return not wrong

        try:
            xs.wait_until("the window to turn yellow", yellow)
        except Failure:
            raise Failure("after a click on Einschalten: " + "; ".join(last)) from None
        if self.geometry() != (frame, client):
            raise Failure("the window moved from %s to %s" % ((frame, client), self.geometry()))
        return "frame %d,%d %dx%d, client %d,%d %dx%d" % (frame + client)


def run_row(screen, exe, lake, artifacts):
    server = xs.XServer(screen="%sx24" % screen.size, dpi=screen.dpi)
    workdir = tempfile.mkdtemp(prefix="licht-screens-")
    program = None
    try:
        server.start()
        if screen.wm:
            server.start_wm()
        os.mkdir(os.path.join(workdir, "Bilder"))
        for name in ("See_gelb.jpg", "See_blau.jpg", "See_rot.jpg"):
            shutil.copyfile(lake, os.path.join(workdir, "Bilder", name))
        program = xs.Program(server, exe, workdir).start()
        return Row(screen, server, program).run(), None
    except Exception as e:  # noqa: BLE001 - every failure is reported with its row
        detail = xs.failure_report(e, program)
        if artifacts and server.name:
            server.screenshot(artifacts, screen.name)
        return None, detail
    finally:
        try:
            if program is not None:
                program.stop()
        finally:
            server.stop()
            shutil.rmtree(workdir, ignore_errors=True)


def main():
    opts = xs.options("rows")
    exe = os.path.abspath(opts.licht)
    missing = xs.missing_tools("e2e", ("Xvfb", "openbox", "xdotool", "xrdb", "convert", "import"))
    if missing:
        print(missing)
        return 1
    xs.clean_up_on_termination()

    rows = [r for r in ROWS if not opts.select or opts.select in r.name]
    scratch = tempfile.mkdtemp(prefix="licht-screens-")
    passed = failed = 0
    try:
        lake = os.path.join(scratch, "lake.jpg")
        subprocess.run(["convert", "-size", "%dx%d" % ex.CONTROLS["Image1"][2:],
                        "xc:%s" % xs.hexcolour(LAKE_Y),
                        "-quality", "100", "jpg:" + lake], check=True, timeout=60)
        for screen in rows:
            began = time.monotonic()
            seen, problem = run_row(screen, exe, lake, opts.artifacts)
            took = time.monotonic() - began
            if problem is None:
                passed += 1
                print("PASS  %s: %s (%.1f s)" % (screen.name, seen, took), flush=True)
            else:
                failed += 1
                print("FAIL  %s (%.1f s)\n  %s" % (screen.name, took,
                                                   problem.replace("\n", "\n  ")), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("screens: %d passed, %d failed" % (passed, failed))
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
