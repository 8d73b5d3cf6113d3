"""What the window must show, for the Python tests: tests/support/expected.json as it is,
the very file the C++ tests are built with.

Colours are (r, g, b) tuples, places (x, y) and rectangles (x, y, width, height) in client
coordinates of the main window; a state's look names its colours, texts and picture file.
"""

import json
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected.json"),
          encoding="utf-8") as _file:
    _DATA = json.load(_file)


class _Entries(dict):
    """One group of the file's entries; a name it lacks stops the test with its whole key,
    as the C++ tests say it."""

    def __init__(self, group, entries):
        super().__init__(entries)
        self.group = group

    def __missing__(self, name):
        raise KeyError("expected.json has no %s/%s" % (self.group, name))


TITLE = _DATA["title"]
CLIENT = tuple(_DATA["client"])  # where the window's client area is placed, and its size

COLOURS = _Entries("colours", {name: tuple(bytes.fromhex(value[1:]))
                               for name, value in _DATA["colours"].items()})
YELLOW = COLOURS["yellow"]
NAVY = COLOURS["navy"]
BLACK = COLOURS["black"]
CREAM = COLOURS["cream"]
GRAY = COLOURS["gray"]
RED = COLOURS["red"]
WHITE = COLOURS["white"]

TEXTS = _Entries("texts", _DATA["texts"])
CAPTIONS = _Entries("captions", _DATA["captions"])
PICTURES = _Entries("pictures", _DATA["pictures"])  # by their role: yellowLake, blueLake, redLake
CONTROLS = _Entries("controls", {name: tuple(place)
                                 for name, place in _DATA["controls"].items()})

# Each state's look: window, panels, text (of captions and labels) and lamp as colours,
# LbL and LbTz as the texts shown, picture as the file shown.
STATES = _Entries("states", {
    state: {key: (COLOURS if key in ("window", "panels", "text", "lamp") else
                  TEXTS if key in ("LbL", "LbTz") else PICTURES)[value]
            for key, value in look.items()}
    for state, look in _DATA["states"].items()
})


def centre(name):
    """The middle of a control, rounded towards its top left as Qt's QRect::center() does."""
    x, y, w, h = CONTROLS[name]
    return x + (w - 1) // 2, y + (h - 1) // 2


def open_error(name):
    """The loader's message for a file it cannot open."""
    return TEXTS["openError"].replace("%1", name)


def error_box(first_line):
    """The error box's whole text under its first line, the message with its period."""
    return TEXTS["errorBox"].replace("%1", first_line)
