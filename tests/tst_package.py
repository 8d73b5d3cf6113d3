#!/usr/bin/env python3
"""The Debian package as a user gets it.

Builds the .deb with CPack into a temporary folder, checks its dependencies and contents,
validates its desktop entry and AppStream data, unpacks it into a temporary root (no system
install) and starts the unpacked program on an X server of its own, from the folder the
desktop entry names: the window must come up and "Einschalten" must show the yellow lake
without an error box. Started from a folder without pictures, the same click must bring up
the error box, which shows that the first check can see one.

Everything started here ends with the test, also when it fails or is killed.
"""

import argparse
import atexit
import configparser
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

APP_ID = "io.github.licht_lamp.Licht"
PREFIX = "/usr"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
PICTURES = ("See_gelb.jpg", "See_blau.jpg", "See_rot.jpg")

# The window's client area is 313 x 409; "Einschalten" is at (48,128) 75 x 25, the picture
# at (128,16) 165 x 191.
WINDOW_SIZE = (313, 409)
BUTTON_ON_CENTRE = (48 + 75 // 2, 128 + 25 // 2)
PICTURE_AREA = (128, 16, 165, 191)
PROBE = (10, 10)
YELLOW = (0xFF, 0xFF, 0x00)

WAIT = 30  # seconds; every wait below is for a condition, this is only its bound

children = []


def fail(message):
    raise AssertionError(message)


def _die_with_parent():
    # A child outlives a killed test otherwise; SIGKILL from CTest's timeout included.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    os.setsid()


def start(args, **kwargs):
    proc = subprocess.Popen(args, preexec_fn=_die_with_parent, **kwargs)
    children.append(proc)
    return proc


def stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


def stop_all():
    while children:
        stop(children.pop())


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=300,
                            preexec_fn=_die_with_parent, **kwargs)
    if result.returncode != 0:
        fail("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout,
                                         result.stderr))
    return result.stdout


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.05)


# ---- the package -------------------------------------------------------------------------

def build_package(cpack, build_dir, out_dir):
    run([cpack, "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
         "-B", out_dir])
    debs = [f for f in os.listdir(out_dir) if f.endswith(".deb")]
    if len(debs) != 1:
        fail("expected one .deb in %s, found %s" % (out_dir, debs))
    return os.path.join(out_dir, debs[0])


def check_control(deb):
    fields = {}
    for name in ("Package", "Architecture", "Depends"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
    if fields["Package"] != "licht":
        fail("package name is %r" % fields["Package"])
    arch = run(["dpkg", "--print-architecture"]).strip()
    if fields["Architecture"] != arch:
        fail("architecture is %r, not %r" % (fields["Architecture"], arch))
    depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
    # The X11 platform plugin is loaded at run time, so no library lookup finds it; the
    # rest comes from dpkg-shlibdeps.
    for needed in ("qt6-qpa-plugins", "libqt6widgets6", "libqt6gui6", "libqt6core6",
                   "libjpeg62-turbo", "libc6"):
        if needed not in depends:
            fail("Depends lacks %s: %s" % (needed, fields["Depends"]))


def check_contents(root):
    expected = ["usr/bin/licht",
                "usr/share/applications/%s.desktop" % APP_ID,
                "usr/share/metainfo/%s.metainfo.xml" % APP_ID]
    expected += ["usr/share/licht/Bilder/" + p for p in PICTURES]
    expected += ["usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]
    for path in expected:
        if not os.path.isfile(os.path.join(root, path)):
            fail("package lacks /" + path)
    if not os.access(os.path.join(root, "usr/bin/licht"), os.X_OK):
        fail("/usr/bin/licht is not executable")
    for size in ICON_SIZES:
        icon = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        shape = run(["identify", "-format", "%w %h %m", icon]).strip()
        if shape != "%d %d PNG" % (size, size):
            fail("icon for %d is %s" % (size, shape))


def check_desktop_entry(root):
    path = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    run(["desktop-file-validate", path])
    run(["appstreamcli", "validate", "--no-net",
         os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)])
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    entry = parser["Desktop Entry"]
    for key, value in (("Name", "Licht"), ("Icon", APP_ID), ("Exec", PREFIX + "/bin/licht"),
                       ("Path", PREFIX + "/share/licht"), ("Terminal", "false")):
        if entry.get(key) != value:
            fail("desktop entry has %s=%r, expected %r" % (key, entry.get(key), value))
    return entry["Path"]


# ---- the program on a display of its own -------------------------------------------------

def start_xserver():
    read_end, write_end = os.pipe()
    server = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24",
                    "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + WAIT
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        os.set_blocking(pipe.fileno(), False)
        while not number.endswith(b"\n"):
            if server.poll() is not None:
                fail("Xvfb ended with status %d" % server.returncode)
            if time.monotonic() > deadline:
                fail("Xvfb did not report its display")
            try:
                chunk = pipe.read()
            except BlockingIOError:
                chunk = None
            if chunk:
                number += chunk
            else:
                time.sleep(0.05)
    return ":" + number.decode().strip()


def top_level_windows(conn):
    """(window, title) of every mapped window right below the root."""
    found = []
    for window in conn.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            title = window.get_full_text_property(conn.intern_atom("_NET_WM_NAME"))
            if title is None:
                title = window.get_wm_name()
        except Exception:  # the window went away meanwhile
            continue
        found.append((window, title or ""))
    return found


def windows_titled(conn, title):
    return [w for w, t in top_level_windows(conn) if t == title]


def pixels(conn, window, x, y, width, height):
    """RGB tuples of a client-area rectangle, row by row, as the screen shows them."""
    root = conn.screen().root
    origin = window.translate_coords(root, 0, 0)
    image = root.get_image(-origin.x + x, -origin.y + y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    step = len(data) // (width * height)
    return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), step)]


def jpeg_pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True, timeout=60).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def mean_difference(a, b):
    if len(a) != len(b):
        return float("inf")
    return sum(abs(p - q) for pa, pb in zip(a, b) for p, q in zip(pa, pb)) / (3 * len(a))


def start_program(root, cwd, screen):
    env = dict(os.environ, DISPLAY=screen, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    log = tempfile.TemporaryFile("w+")
    proc = start([os.path.join(root, "usr/bin/licht")], cwd=cwd, env=env, stdout=log,
                 stderr=subprocess.STDOUT)
    return proc, log


def find_main_window(conn, screen, proc):
    # xdotool's name match ignores case, so it waits for "Licht" or "licht"; the exact title
    # is checked below. Qt keeps an unmapped helper window titled "licht" as well.
    result = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Licht$"],
                            env=dict(os.environ, DISPLAY=screen), capture_output=True,
                            text=True, timeout=WAIT)
    if proc.poll() is not None:
        fail("the program ended with status %d" % proc.returncode)
    if result.returncode != 0:
        fail("xdotool search failed: " + result.stderr)
    windows = wait_for(lambda: windows_titled(conn, "Licht"), "the window titled Licht")
    if len(windows) != 1:
        fail("%d windows titled Licht" % len(windows))
    window = windows[0]
    geometry = window.get_geometry()
    if (geometry.width, geometry.height) != WINDOW_SIZE:
        fail("window is %dx%d" % (geometry.width, geometry.height))
    return window


def click(screen, conn, window, x, y):
    origin = window.translate_coords(conn.screen().root, 0, 0)
    run(["xdotool", "mousemove", str(-origin.x + x), str(-origin.y + y), "click", "1"],
        env=dict(os.environ, DISPLAY=screen))


def show_log(log):
    log.seek(0)
    text = log.read()
    if text.strip():
        sys.stderr.write("--- program output ---\n" + text + "----------------------\n")


def switch_on_shows_yellow_lake(root, cwd, screen, conn):
    proc, log = start_program(root, cwd, screen)
    try:
        window = find_main_window(conn, screen, proc)
        click(screen, conn, window, *BUTTON_ON_CENTRE)

        def error_box():
            return windows_titled(conn, "licht")

        def yellow():
            if error_box():
                fail("an error box came up: the pictures were not found from " + cwd)
            if proc.poll() is not None:
                fail("the program ended with status %d" % proc.returncode)
            return pixels(conn, window, *PROBE, 1, 1)[0] == YELLOW

        wait_for(yellow, "the window to turn yellow")
        lake = jpeg_pixels(os.path.join(cwd, "Bilder/See_gelb.jpg"))
        other = jpeg_pixels(os.path.join(cwd, "Bilder/See_blau.jpg"))
        shown = wait_for(lambda: (lambda p: p if mean_difference(p, lake) < 3 else None)(
            pixels(conn, window, *PICTURE_AREA)), "the yellow lake in the picture area")
        # The picture is loaded and shown, so the load is over: no error box, now or later.
        if error_box():
            fail("an error box came up")
        if mean_difference(shown, other) < 10:
            fail("the blue and the yellow lake look alike; the picture check proves nothing")
    except Exception:
        show_log(log)
        raise
    finally:
        stop(proc)
        log.close()


def switch_on_without_pictures_shows_error_box(root, cwd, screen, conn):
    proc, log = start_program(root, cwd, screen)
    try:
        window = find_main_window(conn, screen, proc)
        click(screen, conn, window, *BUTTON_ON_CENTRE)
        wait_for(lambda: windows_titled(conn, "licht"), "the error box titled licht")
    except Exception:
        show_log(log)
        raise
    finally:
        stop(proc)
        log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cpack", default="cpack")
    args = parser.parse_args()

    for tool in ("dpkg-deb", "dpkg-shlibdeps", "file", "desktop-file-validate", "appstreamcli",
                 "Xvfb", "xdotool", "convert", "identify"):
        if shutil.which(tool) is None:
            fail("%s is missing; tools/setup.sh test installs it" % tool)

    # CTest stops a test that runs too long; the children go with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    atexit.register(stop_all)

    work = tempfile.mkdtemp(prefix="licht-package-")
    try:
        deb = build_package(args.cpack, args.build_dir, os.path.join(work, "package"))
        print("package:", os.path.basename(deb))
        check_control(deb)
        root = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, root])
        check_contents(root)
        path = check_desktop_entry(root)
        # The unpacked counterpart of the folder the desktop entry starts the program in.
        cwd = os.path.join(root, path.lstrip("/"))

        screen = start_xserver()
        conn = xdisplay.Display(screen)
        try:
            switch_on_shows_yellow_lake(root, cwd, screen, conn)
            empty = os.path.join(work, "empty")
            os.mkdir(empty)
            switch_on_without_pictures_shows_error_box(root, empty, screen, conn)
        finally:
            conn.close()
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print("package test passed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print("FAIL:", error, file=sys.stderr)
        sys.exit(1)
