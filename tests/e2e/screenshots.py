#!/usr/bin/env python3
"""Takes the README's screenshots of the real program under Xvfb and openbox.

    screenshots.py /path/to/licht /path/to/Bilder OUTDIR

Writes start.png, on.png, day.png, alarm.png and error.png into OUTDIR, each cropped to the
framed window (error.png to the window and the error box together), and on-2x.png, the lamp
on at twice the size, on a 2560 x 1440 screen at Xft.dpi 192.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import xsession as xs  # noqa: E402
from expected import BLACK, NAVY, RED, YELLOW  # noqa: E402

BT_AN, BT_AUS, PN_TZ, IMAGE1 = map(ex.centre, ("BtAn", "BtAus", "PnTz", "Image1"))
WINDOW, LAMP = (10, 10), ex.centre("ShpL")
RING = (ex.CONTROLS["ShpL"][0] + 2, LAMP[1])


class Shooter:
    def __init__(self, server, exe, pictures, outdir, scale=1):
        self.server, self.exe, self.pictures, self.outdir = server, exe, pictures, outdir
        self.scale = scale  # the window's scale factor: points are given at scale 1
        self.inp = xs.Input(server)

    def start(self, leave_out=()):
        self.workdir = tempfile.mkdtemp(prefix="licht-shots-")
        shutil.copytree(self.pictures, os.path.join(self.workdir, "Bilder"))
        for name in leave_out:
            os.remove(os.path.join(self.workdir, "Bilder", name))
        self.program = xs.Program(self.server, self.exe, self.workdir).start()
        self.win = self.program.window(ex.TITLE)
        self.ox, self.oy = self.server.origin(self.win)
        # Painted once the lamp's ring shows.
        self.wait_for("the first paint", RING, BLACK)

    def stop(self):
        self.program.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)

    def at(self, point):
        return self.ox + int(point[0] * self.scale), self.oy + int(point[1] * self.scale)

    def pixel(self, point):
        x, y = self.at(point)
        return self.server.grab(x, y, 1, 1).at(x, y)

    def wait_for(self, what, point, colour):
        h.wait_until(what, lambda: h.close(self.pixel(point), colour, 3))

    def click(self, point, repeat=1):
        self.inp.click(*self.at(point), repeat=repeat)

    def shoot(self, name, *windows):
        rects = [self.server.frame(w) for w in windows]
        x0 = min(r[0] for r in rects)
        y0 = min(r[1] for r in rects)
        x1 = max(r[0] + r[2] for r in rects)
        y1 = max(r[1] + r[3] for r in rects)
        out = os.path.join(self.outdir, name + ".png")
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage", out],
                       env=self.server.env(), check=True, timeout=60)
        print("wrote", out)


def main():
    exe, pictures, outdir = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(outdir, exist_ok=True)
    server = xs.XServer()
    try:
        server.start()
        server.start_wm()
        shots = Shooter(server, exe, pictures, outdir)

        shots.start()
        try:
            shots.shoot("start", shots.win)
            shots.click(BT_AN)
            shots.wait_for("the lamp to go on", WINDOW, YELLOW)
            shots.shoot("on", shots.win)
            shots.click(BT_AUS)
            shots.wait_for("the night", WINDOW, NAVY)
            shots.inp.down(*shots.at(PN_TZ))
            shots.wait_for("the day", WINDOW, YELLOW)
            # Out of the picture while the button stays down.
            shots.inp.move(5, 5)
            shots.shoot("day", shots.win)
            shots.inp.up()
            shots.wait_for("the night", WINDOW, NAVY)
            shots.click(IMAGE1, repeat=2)
            shots.wait_for("the alarm", LAMP, RED)
            shots.shoot("alarm", shots.win)
        finally:
            shots.stop()

        # The night picture is missing when the lamp goes off.
        shots.start(leave_out=["See_blau.jpg"])
        try:
            shots.click(BT_AN)
            shots.wait_for("the lamp to go on", WINDOW, YELLOW)
            shots.click(BT_AUS)
            box = shots.program.window("licht")
            shots.wait_for("the night", WINDOW, NAVY)
            shots.inp.move(5, 5)
            shots.shoot("error", shots.win, box)
        finally:
            shots.stop()
    finally:
        server.stop()

    # Twice the size on a high-density screen, where Qt scales the whole window.
    server = xs.XServer(screen="2560x1440x24", dpi=192)
    try:
        server.start()
        server.start_wm()
        shots = Shooter(server, exe, pictures, outdir, scale=2)
        shots.start()
        try:
            shots.click(BT_AN)
            shots.wait_for("the lamp to go on", WINDOW, YELLOW)
            shots.inp.move(5, 5)
            shots.shoot("on-2x", shots.win)
        finally:
            shots.stop()
    finally:
        server.stop()


if __name__ == "__main__":
    main()
