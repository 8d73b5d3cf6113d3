"""The real `licht` with Orca, the screen reader, as its user hears it.

Runs in a D-Bus session of its own (conftest.py's own_session_bus) with the
accessibility bus, a speech-dispatcher of its own whose only output module writes each
utterance to a file instead of a sound card, and Orca with a settings folder of its own.
The program runs on a private X server under openbox; the keys go in through XTEST as a person types them,
and where no key reaches (holding "Tageszeit", the alarm) the accessible actions are run
over the bus as a screen reader's user runs them. Each row passes only when what Orca said
after its step holds the row's texts, in order.

    python3 -m pytest tst_orca.py --licht /path/to/licht [-k NAME]

What Orca said at every row is printed: a failed case's report shows it, -s shows it as it
comes. Needs orca,
speech-dispatcher and python3-speechd besides the at-spi script's tools (tools/setup.sh test
installs them all).
"""

import os
import re
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import window as w  # noqa: E402
import xsession as xs  # noqa: E402
from harness import PRESS, RELEASE, Failure, Fatal  # noqa: E402
from window import ALARM_TEXT, DAY, LIGHT_OFF as OFF, LIGHT_ON as ON, NIGHT  # noqa: E402

# The accessibility bridge, imported once the tests run in their own session and know it
# is there: importing this script only defines names.
pyatspi = None


def load_bridge():
    global pyatspi
    import pyatspi

# Orca's keys on the desktop layout: Insert is its modifier; the keypad's Enter asks where
# one is; Insert with it once reads the title, twice in a row the status bar; 7 on the
# keypad reads the previous line of the window's flat review, Insert with 5 the object
# under review. Orca counts a key pressed
# again within half a second as a double press, whatever the modifiers, so two rows that
# press the keypad's Enter have some other key between them. The keypad's 7 and 5 are sent
# as what they are with Num Lock off, Home and Begin: sent as digits, xdotool would switch
# Num Lock on for them, and Orca from 48 on then takes them for digits.
WHERE_AM_I = ("key", "KP_Enter")
READ_STATUS_BAR = ("key", "Insert+KP_Enter", "Insert+KP_Enter")
REVIEW_PREVIOUS_LINE = ("key", "KP_Home")
REVIEW_OBJECT = ("key", "Insert+KP_Begin")
# Insert with 7 goes to the top line, 9 to the next line; the window's top lines are the
# frame, the picture and the lamp, in that order or with the first two on one line.
REVIEW_FROM_TOP = ("keys apart", "Insert+KP_Home", "KP_Page_Up", "KP_Page_Up", "KP_Page_Up")


# Orca's words for a role, each Orca's own: "push button" (43) or "button" (48 on); a frame,
# a panel or a notification it may leave unnamed ("" among the words), while the name it
# speaks stands.
ROLE_WORDS = {
    "frame": ("frame", ""),
    "push button": ("push button", "button"),
    "panel": ("panel", ""),
    "status bar": ("statusbar", "status bar"),
    "image": ("image",),
    "alert": ("alert",),
    "notification": ("notification", ""),
}


def said(*parts):
    """One thing Orca says: the parts one after another, each a text or a tuple of the
    texts any of which will do."""
    return tuple(part if isinstance(part, tuple) else (part,) for part in parts)


def named(name, role, *after):
    """A control as Orca speaks it: its name, then its role in that Orca's words, then what
    follows them."""
    return said(name, ROLE_WORDS[role], *after)


class Either:
    """One of several runs of things said, each in order, where Orcas differ in what they
    choose to say."""

    def __init__(self, *runs):
        self.runs = runs


def status_bar(first, first_status, second, second_status, focus_said=False):
    """The status bar as Orca reads it: one status text, named by its panel, then the other
    in its description. Orca 43 reads the window's last status bar, where the window keeps
    the lamp's; Orca 48 on reads the first. Orca 48 on also leaves out a name that the focus
    has as its description, and a description much like the name: where the focus is a panel
    that has said both status texts already (`focus_said`, in the alarm, when they are the
    same), it says the role alone."""
    runs = [[named(first + " " + first_status, "status bar"), second + ": " + second_status],
            [named(second + " " + second_status, "status bar"), first + ": " + first_status]]
    if focus_said:
        runs.append([said(ROLE_WORDS["status bar"])])
    return Either(*runs)


def notification(*statuses):
    """What Orca says when the window announces its changed status texts: the texts, after
    the role of the notification where it names one."""
    return said(ROLE_WORDS["notification"], " ".join(statuses))


@dataclass
class Row:
    name: str
    # ("key", keys...), ("keys apart", keys...), ("do", control, action),
    # ("put", picture, spec) or ()
    step: tuple
    said: list = field(default_factory=list)  # texts Orca must say after the step, in order
    unsaid: list = field(default_factory=list)  # and texts it must not have said by then
    # The step must go unheard: for QUIET seconds Orca says nothing at all, and the
    # program's windows stay the ones it had before the step.
    quiet: bool = False


# Longer than Orca's double press, between keys that are each to count once.
APART = 0.7

# How long a quiet row listens; Orca speaks of a change well within it, also under load.
QUIET = 2.0


@dataclass
class Case:
    name: str
    rows: list
    bilder: dict = field(default_factory=lambda: dict(w.LAKES))
    env: dict = field(default_factory=dict)  # for the program


# A GNOME desktop as the toolkit tells one: it draws with its GTK platform theme there, and
# GTK is loaded with it (qt6-gtk-platformtheme).
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}


CASES = [
    Case("the switches, the panels, the day, the alarm and the reviews", [
        Row("start: the window and its focused button", (),
            [named("Licht", "frame"), named("Einschalten", "push button")]),
        Row("Tab to Ausschalten", ("key", "Tab"), [named("Ausschalten", "push button")]),
        Row("Tab to Ende", ("key", "Tab"), [named("Ende", "push button")]),
        Row("Tab round to Einschalten", ("key", "Tab"), [named("Einschalten", "push button")]),
        Row("Space on Einschalten", ("key", "space"),
            [notification("Lampe: " + ON, "Tageszeit: " + NIGHT)]),
        Row("flat review: the lamp on the line above", REVIEW_PREVIOUS_LINE, ["Lampe an"]),
        Row("flat review: where am I on the lamp", REVIEW_OBJECT, [named("Lampe an", "image")]),
        Row("Tab to Ausschalten again", ("key", "Tab"), [named("Ausschalten", "push button")]),
        Row("Space on Ausschalten", ("key", "space"), [notification("Lampe: " + OFF)]),
        Row("Left to Einschalten", ("key", "Left"), [named("Einschalten", "push button")]),
        Row("Left to the panel Tageszeit, with its status", ("key", "Left"),
            [named("Tageszeit", "panel", NIGHT)]),
        Row("where am I on Tageszeit", WHERE_AM_I, [named("Tageszeit", "panel", NIGHT)]),
        Row("Tab leaves the panel for Einschalten", ("key", "Tab"),
            [named("Einschalten", "push button")]),
        Row("Tab on to Ende", ("key", "Tab", "Tab"), [named("Ende", "push button")]),
        Row("Right to the panel Lampe, with its status", ("key", "Right"),
            [named("Lampe", "panel", OFF)]),
        Row("read the status bar: the lamp's, then the time of day", READ_STATUS_BAR,
            [status_bar("Lampe", OFF, "Tageszeit", NIGHT)]),
        Row("Tageszeit's press makes it day", ("do", "Tageszeit", PRESS),
            [notification("Tageszeit: " + DAY)]),
        Row("Tageszeit's release makes it night", ("do", "Tageszeit", RELEASE),
            [notification("Tageszeit: " + NIGHT)]),
        Row("the picture's press raises the alarm", ("do", "See", PRESS),
            [notification("Lampe: " + ALARM_TEXT, "Tageszeit: " + ALARM_TEXT)]),
        # From the window's top line down to the lamp's, a line at a time, each heard in
        # full before the next key. Not up from the focus: Orca 51 reviews no panel, so from
        # a panel it starts at the top.
        Row("flat review: the lamp in the alarm", REVIEW_FROM_TOP, ["Lampe Alarm"]),
        Row("where am I on the panel Lampe, in the alarm", WHERE_AM_I,
            [named("Lampe", "panel", ALARM_TEXT)]),
        Row("Tab to Ende, the one button left", ("key", "Tab"), [named("Ende", "push button")]),
        # Orca's keys are read where the window does nothing with them. The toolkit asks the
        # screen reader about each key and waits a tenth of a second for the answer; under
        # load Orca may answer later, and the window then gets the key as well: the keypad's
        # Enter on Ende would end the program while Orca reads the status bar from it.
        Row("Right from Ende to the panel Lampe, in the alarm", ("key", "Right"),
            [named("Lampe", "panel", ALARM_TEXT)]),
        Row("read the status bar in the alarm", READ_STATUS_BAR,
            [ex.TITLE, status_bar("Lampe", ALARM_TEXT, "Tageszeit", ALARM_TEXT, focus_said=True)]),
    ]),
    Case("the error box, and back to the window", [
        Row("start", (), [named("Licht", "frame"), named("Einschalten", "push button")]),
        Row("Space on Einschalten with its picture missing: the box", ("key", "space"),
            ["alert", ex.open_error("Bilder/See_gelb.jpg") + ".",
             "Press OK to ignore and risk data corruption.",
             "Press Cancel to kill the program.", named("OK", "push button")]),
        Row("Tab to Cancel", ("key", "Tab"), [named("Cancel", "push button")]),
        Row("Shift+Tab back to OK", ("key", "shift+Tab"), [named("OK", "push button")]),
        # Turned away while the box is open: no day, and no second box.
        Row("Tageszeit's press while the box is open", ("do", "Tageszeit", PRESS),
            quiet=True),
        Row("OK: back to the window", ("key", "Return"),
            [named("Licht", "frame"), named("Einschalten", "push button")], unsaid=[DAY, "alert"]),
        Row("with the picture back, Space switches the lamp on", ("put", "See_gelb.jpg")),
        Row("the next Space is heard", ("key", "space"),
            [notification("Lampe: " + ON, "Tageszeit: " + NIGHT)]),
        # The alarm disables the focused switch: the focus goes to Ende, and the alarm is
        # heard after it, not cut short by it.
        Row("the alarm from a switch button", ("do", "See", PRESS),
            [named("Ende", "push button"),
             notification("Lampe: " + ALARM_TEXT, "Tageszeit: " + ALARM_TEXT)]),
    ], bilder=w.lakes(See_gelb_jpg=None)),
    # Where GTK came with the theme, Orca must still find the one Licht with its window, not
    # an empty one of GTK's of the same name.
    Case("on GNOME, with the GTK theme loaded", [
        Row("start: the window and its focused button", (),
            [named("Licht", "frame"), named("Einschalten", "push button")]),
        Row("Space on Einschalten", ("key", "space"),
            [notification("Lampe: " + ON, "Tageszeit: " + NIGHT)]),
        Row("Tab on to Ende", ("key", "Tab", "Tab"), [named("Ende", "push button")]),
        Row("Right to the panel Lampe, with its status", ("key", "Right"),
            [named("Lampe", "panel", ON)]),
        Row("read the status bar: the lamp's, then the time of day", READ_STATUS_BAR,
            [status_bar("Lampe", ON, "Tageszeit", NIGHT)]),
    ], env=GNOME),
]


# One line of Orca's debug output: "hh:mm:ss.us - SPEECH OUTPUT: 'text'{voice settings}".
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'(\{[^{}]*\})?$")


def normalised(text):
    return re.sub(r"\s+", " ", text).strip()


def words(text):
    """The words of what was said, without the punctuation that ends or joins them, which
    is each Orca's own ("Licht frame." or "Licht"); "!_!" stays a word."""
    return [w for w in (t.strip(".,:;") for t in text.split()) if w]


def wanted(thing):
    """A thing to be said as word lists any one of which will do."""
    if isinstance(thing, str):
        thing = said(thing)
    ways = [[]]
    for part in thing:
        ways = [way + words(choice) for way in ways for choice in part]
    # The longest first: "Licht frame" before a bare "Licht".
    return sorted(ways, key=len, reverse=True)


def describe(thing):
    if isinstance(thing, str):
        return thing
    if isinstance(thing, Either):
        return " or ".join("[%s]" % ", ".join(map(describe, run)) for run in thing.runs)
    return " ".join("|".join(p) if len(p) > 1 else p[0] for p in thing)


def find_words(heard, thing, at=0):
    """Where the first saying of `thing` in the word list `heard` from `at` on ends, or -1."""
    if isinstance(thing, Either):
        ends = [end for end in (find_run(heard, run, at) for run in thing.runs) if end >= 0]
        return min(ends) if ends else -1
    ways = wanted(thing)
    for start in range(at, len(heard) + 1):
        for way in ways:
            if heard[start:start + len(way)] == way:
                return start + len(way)
    return -1


def find_run(heard, things, at=0):
    """Where `things`, said in order in the word list `heard` from `at` on, end, or -1."""
    for thing in things:
        at = find_words(heard, thing, at)
        if at < 0:
            return -1
    return at


def said_in_order(heard, things):
    """The first of `things` that `heard` does not hold after the ones before it, or None."""
    heard = words(heard)
    at = 0
    for thing in things:
        at = find_words(heard, thing, at)
        if at < 0:
            return describe(thing)
    return None


def holds_words(heard, thing):
    return find_words(words(heard), thing) >= 0


class Speech:
    """speech-dispatcher of our own, whose one output module appends each utterance to a
    file; no sound card is needed."""

    def __init__(self, folder):
        self.folder = folder
        self.heard = os.path.join(folder, "heard.txt")
        self.socket = os.path.join(folder, "speechd.sock")
        self.proc = None
        config = os.path.join(folder, "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            # The generic module still opens an audio output; ALSA's null device takes it.
            f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n'
                    'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
        with open(os.path.join(config, "modules", "file.conf"), "w") as f:
            f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \\\'$DATA\\\' >> %s"\n'
                    'AddVoice "en" "MALE1" "file"\nGenericLanguage "en" "en" "utf-8"\n'
                    % self.heard)
        self.config = config
        open(self.heard, "w").close()

    def start(self, env):
        self.proc = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
             "unix_socket", "--socket-path", self.socket, "--config-dir", self.config,
             "--log-dir", self.folder],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=h.child_setup)

        def listening():
            if self.proc.poll() is not None:
                raise Fatal("speech-dispatcher ended with status %s" % self.proc.returncode)
            return os.path.exists(self.socket)

        h.wait_until("speech-dispatcher's socket", listening)
        return self

    def address(self):
        return "unix_socket:" + self.socket

    def text(self):
        with open(self.heard, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        h.stop_group(self.proc)


class Orca:
    """Orca with settings of its own, speaking through our speech-dispatcher. Its debug
    output goes to a pseudo-terminal, the only place it writes that out as it goes, and from
    there to a file."""

    def __init__(self, folder):
        self.prefs = os.path.join(folder, "orca")
        self.log = os.path.join(folder, "orca-debug.txt")
        os.makedirs(self.prefs)
        self.proc = None
        self.master = None
        self.reader = None

    def start(self, env):
        master, slave = os.openpty()
        try:
            self.proc = subprocess.Popen(
                ["orca", "--user-prefs", self.prefs, "--debug-file", os.ttyname(slave)],
                env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                preexec_fn=h.child_setup)
        finally:
            os.close(slave)
        self.master = master
        self.reader = threading.Thread(target=self._copy, daemon=True)
        self.reader.start()
        return self

    def _copy(self):
        # Drained all along: a full terminal would stop Orca in its tracks.
        with open(self.log, "wb") as out:
            while True:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                out.write(chunk)
                out.flush()

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Fatal("orca ended with status %s:\n%s" % (self.proc.returncode,
                                                            self.tail(20)))

    def tail(self, lines):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def utterances(self):
        """The texts Orca handed to speech, in order, as its debug output names them."""
        return [m.group(1) for m in map(UTTERANCE.search, self.spoken()) if m]

    def spoken(self):
        """What Orca's debug output says it spoke, for a failure's report."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return [line.strip() for line in f if "SPEECH OUTPUT:" in line]
        except OSError:
            return []

    def stop(self):
        h.stop_group(self.proc)
        if self.reader is not None:
            self.reader.join(5)
        if self.master is not None:
            os.close(self.master)
            self.master = None


def other_orcas():
    """The process ids of the user's running Orcas: Orca refuses to start while another of
    the same user runs, which it asks pgrep just so."""
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                           capture_output=True, text=True)
    return found.stdout.split()


class Run:
    def __init__(self, server, program, speech, orca, pictures):
        self.server, self.program, self.speech, self.orca = server, program, speech, orca
        self.inp = xs.Input(server)
        self.pictures = pictures
        self.controls = {}
        self.mark = None  # where the speech stood when the program started

    def find_controls(self):
        def frame():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.program.proc.pid:
                    return [c for c in app if c is not None and c.name == ex.TITLE]
            return None

        window = h.wait_until("licht's window on the accessibility bus", frame)[0]
        for child in window:
            if child.name in ("Tageszeit", "See"):
                self.controls[child.name] = child

    def windows(self):
        """The titles of the program's top-level windows, one for each window."""
        return sorted(title for title, _ in self.server.top_levels(self.program.proc.pid))

    def stays_quiet(self, start, start_said, windows):
        """Orca says nothing from `start` on, neither to the synthesizer nor handed to speech,
        and the program keeps the `windows` it had, for QUIET seconds."""
        end = time.monotonic() + QUIET
        while time.monotonic() < end:
            self.orca.check_alive()
            if not self.program.alive():
                raise Fatal("licht ended with status %s" % self.program.proc.returncode)
            heard = normalised(self.speech.text()[start:])
            said = normalised(" ".join(self.orca.utterances()[start_said:]))
            if heard or said:
                raise Failure("Orca spoke where nothing was to be heard: %r" % (heard or said))
            now = self.windows()
            if now != windows:
                raise Failure("the program's windows went from %s to %s" % (windows, now))
            time.sleep(0.1)
        print("        said: -", flush=True)

    def act(self, control, action):
        h.do_action(self.controls[control], control, action)

    def row(self, row):
        # The first row hears from the program's start on: Orca may speak the window before
        # the row begins.
        start, start_said = self.mark or (len(self.speech.text()), len(self.orca.utterances()))
        self.mark = None
        windows = self.windows()
        op, *args = row.step or ("",)
        if op == "key":
            self.inp.key(*args)
        elif op == "keys apart":
            for number, key in enumerate(args):
                if number:
                    time.sleep(APART)
                self.inp.key(key)
        elif op == "do":
            self.act(*args)
        elif op == "put":
            self.pictures.put(w.LAKES[args[0]],
                              os.path.join(self.program.workdir, "Bilder", args[0]))
        if row.quiet:
            self.stays_quiet(start, start_said, windows)
            return
        heard = []

        def holds():
            self.orca.check_alive()
            if not self.program.alive():
                raise Fatal("licht ended with status %s" % self.program.proc.returncode)
            # Every text of the row, in order, as the synthesizer got it; or as Orca handed it
            # to speech, where an utterance was cut short before the synthesizer began it (each
            # new one interrupts the one before, which under load can be before it has begun).
            # The last text must have reached the synthesizer whole either way.
            heard[:] = [normalised(self.speech.text()[start:])]
            said = normalised(" ".join(self.orca.utterances()[start_said:]))
            if said_in_order(heard[0], row.said) is not None:
                if said_in_order(said, row.said) is not None:
                    return False
                if not holds_words(heard[0], row.said[-1]):
                    return False
                heard[:] = [said]
            wrong = [text for text in row.unsaid if holds_words(heard[0], text)]
            if wrong:
                raise Fatal("Orca said %r: %r" % (wrong, heard[0]))
            return True

        try:
            h.wait_until("Orca to say %s" % [describe(t) for t in row.said], holds)
        except Failure as e:
            missing = said_in_order(heard[0], row.said) if heard else None
            raise Failure("Orca did not say %r%s; it said: %r" % (
                missing, "" if missing else " (%s)" % e, heard[0] if heard else "")) from None
        print("        said: %s" % (heard[0] or "-"), flush=True)


@pytest.fixture(scope="module", autouse=True)
def tools(own_session_bus, need_tools):
    need_tools("orca", ("Xvfb", "openbox", "xdotool", "convert", "orca", "speech-dispatcher",
                        "pgrep"), (xs.XLIB, ("pyatspi", "python3-pyatspi")))
    others = other_orcas()
    if others:
        # Not the program's fault, and nothing to install: the person's own screen reader
        # is not to be stopped or fooled, so the cases wait for another time.
        pytest.skip("orca: skipped, another Orca of this user runs (process %s), and Orca "
                    "runs once per user" % ", ".join(others))
    load_bridge()


@pytest.fixture
def voice(scratch):
    """speech-dispatcher and Orca of the case's own, in a folder of their own; stopped after
    the case."""
    folder = tempfile.mkdtemp(prefix="licht-orca-", dir=scratch)
    speech, orca = Speech(folder), Orca(folder)
    try:
        yield speech, orca
    finally:
        orca.stop()
        speech.stop()


@pytest.mark.parametrize("case", h.params(CASES))
def test_case(case, licht, x_server, pictures, window_manager, voice, workdir, record):
    speech, orca = voice
    record.add("Orca's speech output (debug log), last lines",
               lambda: "\n".join(orca.spoken()[-15:]))
    # A window manager gives the window back its focus when the error box closes, as on
    # a desktop; without one, nothing would be active for Orca to speak.
    window_manager(x_server)
    env = dict(x_server.env(), SPEECHD_ADDRESS=speech.address(), NO_AT_BRIDGE="1")
    speech.start(env)
    orca.start(env)
    run = Run(x_server, None, speech, orca, pictures)

    def ready():
        orca.check_alive()
        return "Screen reader on." in speech.text()

    # A key sent before Orca listens is lost: the program starts once Orca speaks.
    h.wait_until("Orca to speak", ready, timeout=3 * h.WAIT)
    w.write_bilder(workdir, case.bilder, pictures)
    run.mark = (len(speech.text()), len(orca.utterances()))
    # No accessibility switch of our own: the program turns its bridge on because Orca
    # has said on the bus that a screen reader runs, as on a desktop.
    program = record.start(xs.Program(x_server, licht, workdir, env=case.env))
    run.program = program
    program.window(ex.TITLE)
    run.find_controls()

    for number, row in enumerate(case.rows, 1):
        print("    %s" % row.name, flush=True)
        try:
            run.row(row)
        except Failure as e:
            raise Failure("row %d %r: %s" % (number, row.name, e)) from None
