#!/usr/bin/env python3
"""The real `licht` program in a desktop session, natively under Wayland and under X11.

One table of sessions: a headless weston (Wayland, through Qt's Wayland plugin) and an Xvfb
(X11). In each, licht is started in a folder whose Bilder/ holds the program's pictures; it
must come up and stay up, its window must carry the id by which docks and task switchers find
the menu entry, and SIGTERM, which a session sends at logout, must end it cleanly with
status 0 and nothing written to stderr.

Under Wayland the window's app id is read from the protocol log that WAYLAND_DEBUG=1 makes
the client write to its stderr.

    tst_wayland.py /path/to/licht --bilder /path/to/Bilder [-k SUBSTRING]

Exit status 0 when every session passed.
"""

import contextlib
import functools
import os
import re
import shutil
import signal
import sys
import tempfile
import time
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import harness as h  # noqa: E402
import xsession as xs  # noqa: E402
from expected import TITLE  # noqa: E402
from harness import Failure  # noqa: E402

APP_ID = "io.github.licht_lamp.Licht"  # the menu entry's id, without .desktop
STAYS_UP = 2.0  # seconds the program must go on running after its window came up

# A line of libwayland's protocol log: "[1234.567]  -> wl_surface@7.commit()".
PROTOCOL_LINE = re.compile(r"^\[\s*\d+\.\d+\]\s")


def own_lines(text):
    """licht's stderr without the protocol log."""
    return [line for line in text.splitlines() if line and not PROTOCOL_LINE.match(line)]


def wayland_window(program):
    """Waits until the program's toplevel has its title and app id and shows a buffer."""
    def probe():
        if not program.alive():
            raise h.Fatal("licht ended with status %s" % program.proc.returncode)
        log = program.stderr()
        toplevel = re.search(r'-> (xdg_toplevel@\d+)\.set_title\("%s"\)' % TITLE, log)
        if not toplevel:
            return None
        surface_acked = re.search(r"-> xdg_surface@\d+\.ack_configure\(", log)
        attached = re.search(r"-> wl_surface@\d+\.attach\(wl_buffer@", log)
        return toplevel.group(1) if surface_acked and attached else None

    toplevel = h.wait_until('a toplevel titled "%s" with a picture' % TITLE, probe)
    ids = re.findall(r"-> %s\.set_app_id\(\"([^\"]*)\"\)" % re.escape(toplevel), program.stderr())
    if ids != [APP_ID]:
        raise Failure("the window's app id is %r, not [%r]" % (ids, APP_ID))


def x11_window(program):
    window = program.window(TITLE)
    # X11 stays as it was: docks match the window by its class, which the menu entry names.
    wm_class = window.get_wm_class()
    if wm_class != ("licht", "licht"):
        raise Failure("WM_CLASS is %r" % (wm_class,))


# A session: its name, how it is made, and what waits for the window and checks its id.
Session = namedtuple("Session", "name make check_window")
SESSIONS = [
    Session("Wayland (weston, headless)", functools.partial(xs.Weston, protocol_log=True),
            wayland_window),
    Session("X11 (Xvfb)", xs.XServer, x11_window),
]


def run_session(make_session, check_window, exe, bilder):
    session = make_session()
    workdir = tempfile.mkdtemp(prefix="licht-wayland-case-")
    program = None
    try:
        shutil.copytree(bilder, os.path.join(workdir, "Bilder"))
        session.start()
        program = xs.Program(session, exe, workdir).start()
        check_window(program)

        deadline = time.monotonic() + STAYS_UP
        while time.monotonic() < deadline:
            if not program.alive():
                raise Failure("licht ended with status %s after its window came up"
                              % program.proc.returncode)
            time.sleep(0.1)

        os.kill(program.proc.pid, signal.SIGTERM)
        status = program.wait_exit()
        if status != 0:
            raise Failure("licht ended with status %s on SIGTERM, not 0" % status)
        noise = own_lines(program.stderr())
        if noise:
            raise Failure("licht wrote to stderr: %r" % noise)
        return None
    except Failure as e:
        detail = str(e)
        if program is not None:
            lines = own_lines(program.stderr()) or ["(none)"]
            detail += "\n  licht's own output:\n    " + "\n    ".join(lines)
        if isinstance(session, xs.Weston):
            detail += "\n  weston's log ends:\n    " + "\n    ".join(
                session.weston_log().splitlines()[-15:])
        return detail
    finally:
        if program is not None:
            program.stop()
        with contextlib.suppress(Exception):
            session.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    opts = h.command_line("sessions", (("--bilder",), dict(
        required=True, help="the folder with the program's pictures")), artifacts=False)
    xs.require_tools("wayland", ("weston", "Xvfb"))
    h.clean_up_on_termination()

    tally = h.Tally("wayland")
    h.run_table(h.selected(SESSIONS, opts), lambda session: run_session(
        session.make, session.check_window, opts.licht, opts.bilder), tally)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
