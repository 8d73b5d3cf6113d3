"""The real `licht` program in a desktop session, natively under Wayland and under X11.

One table of sessions: a headless weston (Wayland, through Qt's Wayland plugin) and an Xvfb
(X11). In each, licht is started in a folder whose Bilder/ holds the program's pictures; it
must come up and stay up, its window must carry the id by which docks and task switchers find
the menu entry, and SIGTERM, which a session sends at logout, must end it cleanly with
status 0 and nothing written to stderr.

Under Wayland the window's app id is read from the protocol log that WAYLAND_DEBUG=1 makes
the client write to its stderr.

    python3 -m pytest tst_wayland.py --licht /path/to/licht [--bilder /path/to/Bilder] [-k NAME]
"""

import contextlib
import functools
import os
import re
import shutil
import signal
import sys
import time
from collections import namedtuple

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import harness as h  # noqa: E402
import xsession as xs  # noqa: E402
from expected import TITLE  # noqa: E402
from harness import Failure  # noqa: E402

APP_ID = "io.github.licht_lamp.Licht"  # the menu entry's id, without .desktop
STAYS_UP = 2.0  # seconds the program must go on running after its window came up

# One message of libwayland's protocol log: the interface, the object's id, the name of the
# request or event and its arguments, as in xdg_toplevel@16.set_title("Licht"). What each
# libwayland writes around it differs, and is not read: a time stamp (since 1.26 the wall
# clock's), the event queue, the direction; since 1.23 it joins interface and id with "#".
MESSAGE = re.compile(r"\b([A-Za-z_]\w*)[@#](\d+)\.([A-Za-z_]\w*)\((.*)\)\s*$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
OBJECT = re.compile(r"^\s*([A-Za-z_]\w*)[@#]\d+")
Message = namedtuple("Message", "interface id name arguments")


def protocol_log(text):
    """The messages of the protocol log in the program's stderr, in order."""
    found = (MESSAGE.search(line) for line in text.splitlines())
    return [Message(*m.groups()) for m in found if m]


def own_lines(text):
    """licht's stderr without the protocol log."""
    return [line for line in text.splitlines() if line and not MESSAGE.search(line)]


def first_string(message):
    m = STRING.search(message.arguments)
    return m.group(1) if m else None


def first_object(message):
    """The interface of the object the message's first argument names, if it names one."""
    m = OBJECT.match(message.arguments)
    return m.group(1) if m else None


def wayland_window(program):
    """Waits until the program's toplevel has its title and app id and shows a buffer."""
    def probe():
        if not program.alive():
            raise h.Fatal("licht ended with status %s" % program.proc.returncode)
        log = protocol_log(program.stderr())
        titled = [(m.interface, m.id) for m in log
                  if m.interface == "xdg_toplevel" and m.name == "set_title"
                  and first_string(m) == TITLE]
        acked = any(m.interface == "xdg_surface" and m.name == "ack_configure" for m in log)
        attached = any(m.interface == "wl_surface" and m.name == "attach"
                       and first_object(m) == "wl_buffer" for m in log)
        return titled[0] if titled and acked and attached else None

    toplevel = h.wait_until('a toplevel titled "%s" with a picture' % TITLE, probe)
    ids = [first_string(m) for m in protocol_log(program.stderr())
           if (m.interface, m.id) == toplevel and m.name == "set_app_id"]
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


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("wayland", ("weston", "Xvfb"), (xs.XLIB,))


@pytest.fixture
def display():
    """Starts a session's display server, start(server), and stops it after the case."""
    started = []

    def start(server):
        started.append(server)
        return server.start()

    yield start
    for server in started:
        with contextlib.suppress(Exception):
            server.stop()


@pytest.mark.parametrize("session", h.params(SESSIONS))
def test_session(session, licht, bilder, display, workdir, record):
    shutil.copytree(bilder, os.path.join(workdir, "Bilder"))
    server = session.make()
    if isinstance(server, xs.Weston):
        record.add("weston's log ends",
                   lambda: "\n".join(server.weston_log().splitlines()[-15:]))
    # The protocol log is no output of the program's own.
    record.output = lambda text: "\n".join(own_lines(text))
    display(server)
    program = record.start(xs.Program(server, licht, workdir))
    session.check_window(program)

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
