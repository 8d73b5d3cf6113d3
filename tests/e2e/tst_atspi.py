"""The real `licht` through the accessibility bus, as a screen reader reaches it.

Runs in a D-Bus session of its own (conftest.py's own_session_bus), where
the at-spi2 bus is started on demand; the program runs on a private X server with Qt's
accessibility bridge switched on. The test reads the window's tree as a screen reader reads
it (roles, names, descriptions, states, relations, actions), then runs the actions as a
screen reader's user would and checks the window as after a click: on the screen's pixels,
in the texts read through the bus, and in the events the bus carries to a screen reader.

    python3 -m pytest tst_atspi.py --licht /path/to/licht [-k NAME] [--artifacts DIR]

Every step is printed with the events it brought: a failed case's report shows them, -s
shows them as they come.
Needs at-spi2-core, python3-pyatspi, gir1.2-atspi-2.0, python3-gi and dbus besides the e2e
suite's tools (tools/setup.sh test installs them all).
"""

import os
import sys
import time
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402
import window as w  # noqa: E402
import xsession as xs  # noqa: E402
from harness import PRESS, RELEASE, FOCUS, Failure  # noqa: E402
from window import ALARM_TEXT, DAY, LIGHT_OFF as OFF, LIGHT_ON as ON, NIGHT  # noqa: E402

# The accessibility bridge's modules, imported once the tests run in their own session and
# know they are there: importing this script only defines names.
pyatspi = GLib = None
BRIDGE = (("pyatspi", "python3-pyatspi"), ("gi.repository.GLib", "python3-gi"))

# Qt joins the accessibility bus only while a screen reader asks for it, or always with this.
ACCESSIBILITY_ON = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


def load_bridge():
    global pyatspi, GLib
    import pyatspi
    from gi.repository import GLib


# --- the tree ---------------------------------------------------------------------------
@dataclass
class Node:
    """One control as a screen reader finds it below the window."""
    key: str  # how the steps name it
    role: str  # as pyatspi names it, less ROLE_
    name: str
    description: str = ""
    actions: tuple = ()
    focusable: bool = False
    focused: bool = False
    labelled_by: str = ""  # the key of the control that labels this one
    label_for: str = ""  # the key of the control this one labels


TREE = [
    Node("See", "IMAGE", "See", "Die Aktion „Press“ löst den Alarm aus.", (PRESS,)),
    Node("Lampe", "IMAGE", "Lampe aus", "aus"),
    Node("Einschalten", "PUSH_BUTTON", "Einschalten", "", (PRESS, FOCUS), True, True),
    Node("Ausschalten", "PUSH_BUTTON", "Ausschalten", "", (PRESS, FOCUS), True),
    Node("Ende", "PUSH_BUTTON", "Ende", "", (PRESS, FOCUS), True),
    Node("Lampe-Feld", "PANEL", "Lampe", "", (), True, label_for="Licht-Status"),
    # Its release is offered only while its press holds it.
    Node("Tageszeit", "PANEL", "Tageszeit", "", (PRESS,), True,
         label_for="Tageszeit-Status"),
    # The status texts are empty until the first click; their panels say what they are.
    Node("Licht-Status", "STATUS_BAR", "", labelled_by="Lampe-Feld"),
    Node("Tageszeit-Status", "STATUS_BAR", "", labelled_by="Tageszeit"),
]


def role(node):
    return getattr(pyatspi, "ROLE_" + node.role)


# The steps' names of the roles met here; at-spi2-core 2.56 names a push button "button".
ROLE_NAMES = {"PUSH_BUTTON": "push button", "STATUS_BAR": "status bar", "IMAGE": "image",
              "PANEL": "panel", "FRAME": "frame", "NOTIFICATION": "notification",
              "ALERT": "alert", "LABEL": "label"}


def role_name(acc):
    """The role as the steps name it: known by the role itself, not by the name one
    version of at-spi gives it."""
    role = acc.getRole()
    for key, name in ROLE_NAMES.items():
        if role == getattr(pyatspi, "ROLE_" + key):
            return name
    return acc.getRoleName()


def states(acc):
    acc.clearCache()
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def relation_targets(acc, kind):
    return [rel.getTarget(i) for rel in acc.getRelationSet() if rel.getRelationType() == kind
            for i in range(rel.getNTargets())]


class Bus:
    """The program's window on the accessibility bus, and the events it sends."""

    # The toolkit announces a change either by an announcement of its own or by showing a
    # notification whose description is the message; a bus without the first kind of event
    # sends none of it.
    EVENTS = ("object:property-change:accessible-name",
              "object:property-change:accessible-description",
              "object:state-changed", "object:announcement", "focus:")

    def __init__(self):
        # The listeners are registered before the program starts: the toolkit's bridge asks
        # the registry which events anyone listens for when it comes up, and may hear of a
        # listener registered later only after the first changes have gone unsent.
        self.program = None
        self.events = []
        self.frame = None
        self.controls = {}
        pyatspi.Registry.registerEventListener(self._record, *self.EVENTS)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, *self.EVENTS)

    def _record(self, event):
        if self.program is None or not self.program.alive():
            return
        try:
            app = event.source.getApplication()
            if app is None or app.get_process_id() != self.program.proc.pid:
                return
            # The lamp's name changes with its state: the name as it reads now.
            event.source.clearCache()
            role, name = role_name(event.source), event.source.name
        except GLib.GError:
            return  # gone while we looked
        kind = event.type.replace("object:", "").replace("property-change:accessible-", "")
        if kind == "announcement":
            self.events.append(announced(str(event.any_data)))
            return
        if kind.startswith("state-changed:"):
            kind += "=%d" % event.detail1
            if role == "notification" and kind == "state-changed:showing=1":
                # A notification shown is spoken with its description: it is the window's
                # announcement, whoever its source.
                self.events.append(announced(event.source.description))
                return
        elif kind.startswith("name") or kind.startswith("description"):
            # The bridge sends no value with the change; the value is read, as a screen
            # reader reads it.
            event.source.clearCache()
            value = event.source.name if kind == "name" else event.source.description
            kind += "=%s" % value
        self.events.append("%s %r: %s" % (role, name, kind))

    def pump(self, seconds=0.0):
        """Delivers the events that have arrived, for as long as asked."""
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def take_events(self):
        self.pump(0.2)
        got, self.events = self.events, []
        return got

    def attach(self):
        def application():
            self.pump()
            return [app for app in pyatspi.Registry.getDesktop(0)
                    if app is not None and app.get_process_id() == self.program.proc.pid]

        apps = h.wait_until("licht on the accessibility bus", application)
        if len(apps) != 1:
            raise Failure("the bus lists %s for the program" % self.applications())
        app = apps[0]
        frames = h.wait_until("its window on the bus", lambda: [
            child for child in app if child is not None and child.name == ex.TITLE])
        if len(frames) != 1:
            raise Failure("%d windows named %s" % (len(frames), ex.TITLE))
        self.frame = frames[0]
        if self.frame.getRole() != pyatspi.ROLE_FRAME:
            raise Failure("the window's role is %s, not frame" % role_name(self.frame))
        if "active" not in states(self.frame):
            raise Failure("the window is not active: %s" % sorted(states(self.frame)))
        self.find_controls()

    def applications(self):
        """Every application on the bus that the program's process put there: (name,
        toolkit)."""
        self.pump()
        return sorted((app.name, app.get_toolkit_name()) for app in pyatspi.Registry.getDesktop(0)
                      if app is not None and app.get_process_id() == self.program.proc.pid)

    def find_controls(self):
        children = list(self.frame)
        found = {}
        for node in TREE:
            if node.role == "STATUS_BAR":
                continue
            match = [c for c in children if c.getRole() == role(node) and c.name == node.name]
            if len(match) != 1:
                raise Failure("%d %s named %r" % (len(match), role(node).value_nick, node.name))
            found[node.key] = match[0]
        # A status text is known by the panel that labels it.
        for node in TREE:
            if node.role != "STATUS_BAR":
                continue
            match = [c for c in children if c.getRole() == role(node) and
                     relation_targets(c, pyatspi.RELATION_LABELLED_BY) ==
                     [found[node.labelled_by]]]
            if len(match) != 1:
                raise Failure("%d status bars labelled by %r" % (
                    len(match), found[node.labelled_by].name))
            found[node.key] = match[0]
        if len(children) != len(TREE):
            raise Failure("the window holds %s" % [(role_name(c), c.name) for c in children])
        self.controls = found

    def check_tree(self):
        bad = []
        for node in TREE:
            acc = self.controls[node.key]
            what = "%s %r" % (role_name(acc), node.key)
            if acc.parent != self.frame:
                bad.append("%s: its parent is not the window" % what)
            if (acc.name, acc.description) != (node.name, node.description):
                bad.append("%s: named %r, described %r" % (what, acc.name, acc.description))
            offered = h.actions(acc)
            if tuple(offered) != node.actions:
                bad.append("%s: actions %s, not %s" % (what, list(offered), list(node.actions)))
            bad += ["%s: action %s has no description" % (what, a)
                    for a, text in offered.items() if not text]
            have = states(acc)
            for state, wanted in (("focusable", node.focusable), ("focused", node.focused),
                                  ("enabled", True), ("showing", True)):
                if (state in have) != wanted:
                    bad.append("%s: %s is %s" % (what, state, state in have))
            for kind, other in ((pyatspi.RELATION_LABELLED_BY, node.labelled_by),
                                (pyatspi.RELATION_LABEL_FOR, node.label_for)):
                targets = relation_targets(acc, kind)
                want = [self.controls[other]] if other else []
                if targets != want:
                    bad.append("%s: %s %s" % (what, kind.value_nick,
                                              [(role_name(t), t.name) for t in targets]))
        # The lamp's status comes last, where Orca 43's command that reads the status bar looks.
        last = list(self.frame)[-1]
        if last != self.controls["Licht-Status"]:
            bad.append("the window's last child is %s %r, not the lamp's status" % (
                role_name(last), last.name))
        if bad:
            raise Failure("the tree as read from the bus:\n    " + "\n    ".join(bad))

    def action(self, key, name):
        h.do_action(self.controls[key], key, name)

    def check_alert(self, text):
        """The error box as a screen reader meets it when it opens: an alert named by its
        title, described by its whole text, which is what a screen reader speaks of it (the
        text itself can be selected, so takes the focus, and some skip such a text)."""
        def alerts():
            self.pump()
            return [top for top in self.frame.getApplication()
                    if top is not None and top.getRole() == pyatspi.ROLE_ALERT]

        found = h.wait_until("the error box on the bus", alerts)
        if len(found) != 1:
            raise Failure("%d alerts on the bus" % len(found))
        box = found[0]
        box.clearCache()
        title = os.path.splitext(os.path.basename(self.program.exe))[0]  # the program's file
        if (box.name, box.description) != (title, text):
            raise Failure("the alert is named %r and described %r, not %r and %r" % (
                box.name, box.description, title, text))

    def texts(self):
        """What the status texts and the lamp say, read through the bus."""
        result = []
        for key in ("Licht-Status", "Tageszeit-Status"):
            self.controls[key].clearCache()
            result.append(self.controls[key].name)
        self.controls["Lampe"].clearCache()
        result.append(self.controls["Lampe"].description)
        return tuple(result)


# --- the cases -----------------------------------------------------------------------------
# A step: ("do", control, action) runs an accessible action; ("key", key) types on the
# keyboard; ("look", look) and ("steady", look) check the screen as the e2e suite does;
# ("texts", (light, time, lamp)) what the bus reads; ("alert", text) the error box as a screen
# reader finds it; ("events", [...]) events that must have come since the last check of events
# (each as "role 'name': change"); ("state", control, state, present); ("put", ...) and
# ("exit", status) as in the e2e suite.
def texts(light, time_of_day, lamp):
    return ("texts", (light, time_of_day, lamp))


def status(text):
    """The event of a status text that now reads `text`."""
    return "status bar '%s': name=%s" % (text, text)


def panel_tells(panel, text):
    """The event of a panel whose description, the status text it labels, now reads `text`:
    a screen reader that keeps what it read would tell the old one otherwise."""
    return "panel '%s': description=%s" % (panel, text)


def announced(*statuses):
    """The window's announcement of its changed status texts, as the bus carries it."""
    return "announced: %s" % " ".join(statuses)


ALARM_EVENTS = [status(ALARM_TEXT), "image 'Lampe Alarm': description=Alarm",
                panel_tells("Lampe", ALARM_TEXT), panel_tells("Tageszeit", ALARM_TEXT),
                announced("Lampe: " + ALARM_TEXT, "Tageszeit: " + ALARM_TEXT),
                "push button 'Einschalten': state-changed:enabled=0",
                "push button 'Ausschalten': state-changed:enabled=0"]


@dataclass
class Case:
    name: str
    steps: list = field(default_factory=list)
    env: dict = field(default_factory=dict)  # for the program, beside ACCESSIBILITY_ON
    bilder: dict = field(default_factory=lambda: dict(w.LAKES))


# A GNOME desktop as the toolkit tells one: it loads its GTK platform theme there
# (qt6-gtk-platformtheme), and with it GTK.
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}

# Einschalten with its picture missing: the window has turned yellow when the picture fails,
# and the error box is open over it.
FAILED_ON = w.look(w.START, window=w.YELLOW, panels=w.YELLOW)


CASES = [
    Case("switch the lamp, hold day, raise the alarm and end the program", [
        ("tree",),
        ("look", w.START), texts("", "", "aus"),
        ("do", "Einschalten", PRESS),
        ("look", w.ON), texts(ON, NIGHT, "an"),
        ("events", [status(ON), status(NIGHT), "image 'Lampe an': description=an",
                    panel_tells("Lampe", ON), panel_tells("Tageszeit", NIGHT),
                    announced("Lampe: " + ON, "Tageszeit: " + NIGHT)]),
        ("do", "Ausschalten", PRESS),
        ("look", w.OFF), texts(OFF, NIGHT, "aus"),
        ("events", [status(OFF), "image 'Lampe aus': description=aus", panel_tells("Lampe", OFF),
                    announced("Lampe: " + OFF)]),
        # Holding day: a press without its release keeps it day.
        ("do", "Tageszeit", PRESS),
        ("steady", w.DAY_OFF), texts(OFF, DAY, "aus"),
        ("events", [status(DAY), panel_tells("Tageszeit", DAY), announced("Tageszeit: " + DAY)]),
        ("do", "Tageszeit", RELEASE),
        ("look", w.OFF), texts(OFF, NIGHT, "aus"),
        ("events", [status(NIGHT), announced("Tageszeit: " + NIGHT)]),
        ("do", "See", PRESS),
        ("look", w.ALARM), texts(ALARM_TEXT, ALARM_TEXT, "Alarm"),
        ("events", ALARM_EVENTS),
        ("state", "Einschalten", "enabled", False),
        ("state", "Ausschalten", "enabled", False),
        ("state", "Ende", "focused", True),
        # After the alarm the panel's presses change nothing ...
        ("do", "Tageszeit", PRESS),
        ("steady", w.ALARM), texts(ALARM_TEXT, ALARM_TEXT, "Alarm"),
        ("do", "Tageszeit", RELEASE),
        ("steady", w.ALARM), texts(ALARM_TEXT, ALARM_TEXT, "Alarm"),
        ("no events",),
        # ... and the picture runs the whole alarm sequence again: it reads the red lake anew.
        ("put", "See_rot.jpg", w.jpeg(w.LAKE_NEW)),
        ("do", "See", PRESS),
        ("look", w.look(w.ALARM, picture=w.LAKE_NEW)),
        ("do", "Ende", PRESS),
        ("exit", 0)]),
    Case("hold day with the lamp on; the arrow keys focus a panel", [
        ("do", "Einschalten", PRESS),
        ("look", w.ON),
        ("do", "Tageszeit", PRESS),
        ("steady", w.DAY_ON), texts(ON, DAY, "an"),
        ("do", "Tageszeit", RELEASE),
        ("look", w.ON), texts(ON, NIGHT, "an"),
        ("take events",),
        # The keyboard as before: Left from "Einschalten" reaches "Tageszeit", and a screen
        # reader hears of it.
        ("key", "Left"),
        ("state", "Tageszeit", "focused", True),
        ("events", ["panel 'Tageszeit': state-changed:focused=1", "panel 'Tageszeit': focus:"]),
        ("state", "Einschalten", "focused", False),
        ("do", "Tageszeit", PRESS),
        ("steady", w.DAY_ON),
        ("state", "Tageszeit", "focused", True),
        ("do", "Tageszeit", RELEASE),
        ("look", w.ON),
        ("do", "Ende", PRESS),
        ("exit", 0)]),
    # An action reaches a control past the box that keeps the mouse and keys from the
    # window: it is the program that turns it away for as long as the box is open. Each of
    # these would show at once: navy, day, a second box, the end of the program.
    Case("with the error box open, the window's actions change nothing", [
        ("do", "Einschalten", PRESS),
        ("look", w.look(FAILED_ON, box=True)), texts("", "", "aus"),
        ("alert", ex.error_box(ex.open_error("Bilder/See_gelb.jpg") + ".")),
        ("do", "Ausschalten", PRESS),
        ("do", "Tageszeit", PRESS),
        ("do", "Einschalten", PRESS),
        ("do", "Ende", PRESS),
        ("steady", w.look(FAILED_ON, box=True)), texts("", "", "aus"),
        # After OK nothing of the turned-away actions comes late, and the window acts again.
        ("answer", "Return"),
        ("steady", FAILED_ON), texts("", "", "aus"),
        ("do", "Ausschalten", PRESS),
        ("look", w.OFF), texts(OFF, NIGHT, "aus"),
        ("do", "Ende", PRESS),
        ("exit", 0)], bilder=w.lakes(See_gelb_jpg=None)),
    # GTK, loaded with the theme, would put a second, empty "licht" of its own on the bus.
    Case("on GNOME, with the GTK theme loaded: one licht on the bus, the toolkit's own", [
        ("gtk loaded",), ("one application",), ("tree",),
        ("do", "Einschalten", PRESS),
        ("look", w.ON), texts(ON, NIGHT, "an"),
        ("one application",),
        ("do", "Ende", PRESS),
        ("exit", 0)], env=GNOME),
]


class Run:
    def __init__(self, server, program, bus, pictures):
        self.session = w.Session(server, program, xs.Input(server), pictures)
        bus.program = program
        self.bus = bus

    def run(self, step):
        op, *args = step
        bus = self.bus
        if op == "tree":
            bus.check_tree()
        elif op == "alert":
            bus.check_alert(*args)
        elif op == "do":
            bus.action(*args)
        elif op == "texts":
            got = []

            def same():
                got[:] = [bus.texts()]
                return got[0] == args[0]

            try:
                h.wait_until("the texts", same)
            except Failure:
                raise Failure("the bus reads %s, not %s" % (got[0], args[0])) from None
        elif op == "events":
            seen = []

            def arrived():
                seen.extend(bus.take_events())
                return all(e in seen for e in args[0])

            try:
                h.wait_until("the events", arrived)
            except Failure:
                raise Failure("events %s did not all come; came: %s" % (args[0], seen)) from None
            self.report(seen)
        elif op == "take events":
            self.report(bus.take_events())
        elif op == "no events":
            bus.pump(w.STEADY)
            came = bus.take_events()
            if came:
                raise Failure("events came: %s" % came)
        elif op == "one application":
            bus.pump(w.STEADY)  # time for a second bridge to come up
            apps = bus.applications()
            if apps != [("licht", "Qt")]:
                raise Failure("the bus lists %s for the program, not one licht of Qt" % apps)
        elif op == "gtk loaded":
            pid = self.session.program.proc.pid
            h.wait_until("GTK in the program", lambda: "/libgtk-3.so" in open(
                "/proc/%d/maps" % pid).read())
        elif op == "state":
            key, state, wanted = args
            h.wait_until("%s to be %s%s" % (key, "" if wanted else "not ", state),
                          lambda: (state in states(bus.controls[key])) == wanted)
        else:
            self.session.run(step)

    @staticmethod
    def report(events):
        for event in events:
            print("        %s" % event, flush=True)


@pytest.fixture(scope="module", autouse=True)
def tools(own_session_bus, need_tools):
    need_tools("atspi", ("Xvfb", "xdotool", "convert"), (xs.XLIB, *BRIDGE))
    load_bridge()


@pytest.fixture
def bus():
    bus = Bus()
    yield bus
    bus.close()


@pytest.mark.parametrize("case", h.params(CASES))
def test_case(case, licht, x_server, pictures, workdir, bus, record):
    if case.env:
        # Another desktop's theme brings its own font: the status texts' widths are learnt
        # anew.
        w.TEXT_WIDTHS.clear()
    w.write_bilder(workdir, case.bilder, pictures)
    program = record.start(xs.Program(x_server, licht, workdir,
                                      env=dict(ACCESSIBILITY_ON, **case.env)))
    run = Run(x_server, program, bus, pictures)
    run.session.attach()
    run.bus.attach()
    run.bus.take_events()  # what start-up sent is no step's

    def show(step):
        print("    %s" % " ".join("<look>" if isinstance(a, dict) else str(a) for a in step),
              flush=True)

    h.run_steps(case.steps, run.run, show)
