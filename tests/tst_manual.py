#!/usr/bin/env python3
"""The manual pages, English and German, held to the program they describe:

- every example in DIAGNOSTICS is, line for line, what the program writes to the standard
  error in one of the situations where it cannot start (no X display, no compositor, a
  platform plugin that is not there), whatever those lines read today;
- EXIT STATUS lists the statuses the program ends with, and each of the situations the test
  can bring about (Ende, the close box, Cancel and OK in the error box, the stop signals, no
  display) is told under the status the program really returns there; the status a shell
  shows for a program that a second stop signal killed is the one the shell shows;
- every macro that opens a block (.EX, .RS, .SY, .nf, ...) is closed by its partner, before
  the next section: groff and lintian take an .EX without its .EE, and the rest of the page
  is then left unfilled.

    python3 -m pytest tests/tst_manual.py [-k NAME]

The program and the shell's test probe come from LICHT_PROGRAM and LICHT_SHELL_PROBE (CTest
hands them over); without them, or without sh, the rows that run them are skipped.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
import harness as h  # noqa: E402

SOURCE_DIR = os.path.dirname(HERE)
PROGRAM = os.environ.get("LICHT_PROGRAM", "")
PROBE = os.environ.get("LICHT_SHELL_PROBE", "")


@dataclass
class Manual:
    name: str
    path: str
    exit_status: str  # the sections' names in its language
    diagnostics: str
    keywords: dict  # a situation's words in this language, by the situation's name


MANUALS = [
    Manual("licht.1", "desktop/man/licht.1", "EXIT STATUS", "DIAGNOSTICS", {
        "Ende": "Ende", "close box": "close box", "Cancel": "Cancel", "OK": "OK",
        "SIGTERM": "SIGTERM", "SIGINT": "SIGINT", "error box": "error box",
        "display": "display", "plugin": "platform plugin", "X server": "X server"}),
    Manual("de/licht.1", "desktop/man/de/licht.1", "EXIT-STATUS", "DIAGNOSE", {
        "Ende": "Ende", "close box": "Schließfeld", "Cancel": "Cancel", "OK": "OK",
        "SIGTERM": "SIGTERM", "SIGINT": "SIGINT", "error box": "Fehlerfenster",
        "display": "Anzeige", "plugin": "Plattform-Plugin", "X server": "X-Server"}),
]


# --- reading roff ----------------------------------------------------------------------
SPECIAL = {":u": "ü", ":o": "ö", ":a": "ä", ":U": "Ü", ":O": "Ö", ":A": "Ä", "ss": "ß",
           "lq": "“", "rq": "”", "Bq": "„", "oq": "‘", "cq": "’", "em": "—", "en": "–",
           "hy": "-", "aq": "'", "dq": '"', "ti": "~", "rs": "\\"}


def text(roff):
    """A line of roff as the reader sees its characters: escapes resolved, font changes and
    break points dropped."""
    def special(found):
        name = found.group(1) or found.group(2)
        if name not in SPECIAL:
            raise h.Failure("the test knows no \\(%s" % name)
        return SPECIAL[name]
    roff = re.sub(r"\\\((..)|\\\[([^\]]+)\]", special, roff)
    roff = re.sub(r"\\f(\(..|\[[^\]]*\]|.)", "", roff)
    roff = roff.replace("\\-", "-").replace("\\e", "\\").replace("\\ ", " ")
    return re.sub(r"\\[&%|^c]", "", roff)


def macro_text(line):
    """A macro line's words as text: `.BR qt6\\-wayland ).` gives `qt6-wayland).`, the fonts
    alternating without a space between them, as .B and .I join theirs with one."""
    name, _, rest = line[1:].partition(" ")
    words = re.findall(r'"([^"]*)"|(\S+)', rest)
    words = [a or b for a, b in words]
    joiner = "" if name in ("BR", "RB", "BI", "IB", "IR", "RI") else " "
    return text(joiner.join(words))


def read_manual(manual):
    with open(os.path.join(SOURCE_DIR, manual.path), encoding="utf-8") as f:
        return f.read().splitlines()


def sections(lines):
    """The page as {section name: its lines}."""
    found, current = {}, None
    for line in lines:
        if line.startswith(".SH"):
            current = macro_text(line)
            found[current] = []
        elif current is not None:
            found[current].append(line)
    return found


def section(manual, name):
    body = sections(read_manual(manual)).get(name)
    if body is None:
        raise h.Failure("%s has no section %s" % (manual.name, name))
    return body


def examples(body):
    """The .EX ... .EE blocks of a section, each as its lines of text."""
    blocks, block = [], None
    for line in body:
        if line.startswith(".EX"):
            block = []
        elif line.startswith(".EE"):
            if block is not None:
                blocks.append(block)
            block = None
        elif block is not None and not line.startswith(".\\\""):
            block.append(macro_text(line) if line.startswith(".") else text(line))
    if block is not None:
        blocks.append(block)  # left open: still compared, so that the pair check is not alone
    return blocks


def paragraph_text(lines):
    words = []
    for line in lines:
        if line.startswith(".\\\"") or re.match(r"\.(PP|P|LP|RS|RE|EX|EE|br|sp)\b", line):
            continue
        words.append(macro_text(line) if line.startswith(".") else text(line))
    return re.sub(r"\s+", " ", " ".join(words)).strip()


def statuses(body):
    """EXIT STATUS as {status: its paragraph's text}: each `.TP` with its `.B number`."""
    found, current, lines = {}, None, []
    for index, line in enumerate(body + [".TP"]):
        if line.startswith(".TP") or line.startswith(".PP"):
            if current is not None:
                found[current] = paragraph_text(lines)
            current, lines = None, []
            if line.startswith(".TP") and index + 1 < len(body):
                tag = macro_text(body[index + 1]) if body[index + 1].startswith(".") \
                    else text(body[index + 1])
                if re.fullmatch(r"\d+", tag.strip()):
                    current = int(tag)
        elif current is not None and not re.fullmatch(r"\.B \d+", line):
            lines.append(line)
    return found


# --- running the program ---------------------------------------------------------------
def bare_env(**settings):
    """A user's environment without a display of any kind, Qt's defaults, messages in
    English."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                          "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "XDG_SESSION_TYPE",
                          "XDG_RUNTIME_DIR", "QT_MESSAGE_PATTERN", "QT_LOGGING_RULES")}
    env["LC_ALL"] = "C"
    env.update(settings)
    return env


def need_built(need_tools, path, what):
    """Skips the case (see need_tools) where the built file it runs is not there."""
    if not path or not os.access(path, os.X_OK):
        need_tools("tst_manual", reason="no %s to run (LICHT_PROGRAM, LICHT_SHELL_PROBE)" % what)


def unused_display(first=97):
    for n in range(first, 1000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists(
                "/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise h.Failure("no free X display number")


def wayland_plugin():
    """Whether Qt's Wayland plugin is installed beside its X11 one."""
    result = subprocess.run([PROGRAM], env=bare_env(QT_QPA_PLATFORM="nosuchplatform"),
                            capture_output=True, text=True, timeout=60)
    return re.search(r"\bwayland\b", result.stderr) is not None


@pytest.fixture(scope="module")
def folders():
    """An empty working folder (no pictures there) and a runtime folder without a
    compositor."""
    work = tempfile.mkdtemp(prefix="licht-manual-")
    runtime = tempfile.mkdtemp(prefix="licht-runtime-")
    yield work, runtime
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(runtime, ignore_errors=True)


# The start-ups that fail: what the program writes there is what DIAGNOSTICS may quote.
START_FAILURES = [
    # The surroundings the manuals name for their examples.
    ("neither DISPLAY nor WAYLAND_DISPLAY", {}, False),
    ("only DISPLAY=:5, no X server there", {"DISPLAY": "@display5"}, False),
    ("only QT_QPA_PLATFORM=wayland and WAYLAND_DISPLAY=wayland-1, no compositor",
     {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-1", "XDG_RUNTIME_DIR": "@runtime"},
     True),
    ("X11 without DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, False),
    ("X11 with a display that is not there", {"QT_QPA_PLATFORM": "xcb", "DISPLAY": "@display"},
     False),
    ("Wayland without WAYLAND_DISPLAY and XDG_RUNTIME_DIR", {"QT_QPA_PLATFORM": "wayland"}, True),
    ("Wayland without a compositor", {"QT_QPA_PLATFORM": "wayland",
                                      "XDG_RUNTIME_DIR": "@runtime"}, True),
    ("a Wayland session with no compositor and no X server",
     {"XDG_SESSION_TYPE": "wayland", "XDG_RUNTIME_DIR": "@runtime", "DISPLAY": "@display"}, True),
    ("a platform plugin that is not installed", {"QT_QPA_PLATFORM": "nosuchplatform"}, False),
]


@pytest.fixture(scope="module")
def start_failures(folders, need_tools):
    """{situation: (exit status, the lines written to the standard error)}, and the
    situations that could not be made here."""
    need_built(need_tools, PROGRAM, "program")
    work, runtime = folders
    display = unused_display()
    have_wayland = wayland_plugin()
    said, missed = {}, []
    # The manuals' display :5, where no X server has it here.
    display5 = ":5" if unused_display(5) == ":5" else None
    for name, settings, needs_wayland in START_FAILURES:
        if needs_wayland and not have_wayland:
            missed.append(name)
            continue
        if "@display5" in settings.values() and not display5:
            missed.append(name + " (an X server has display :5 here)")
            continue
        env = bare_env(**{key: {"@display": display, "@display5": display5,
                                "@runtime": runtime}.get(value, value)
                          for key, value in settings.items()})
        result = subprocess.run([PROGRAM], env=env, cwd=work, capture_output=True, text=True,
                                timeout=60)
        said[name] = (result.returncode, result.stderr.splitlines())
    return said, missed


def signal_pending(pid, number):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")) and \
                        int(line.split()[1], 16) & (1 << (number - 1)):
                    return True
    except FileNotFoundError:
        pass
    return False


def deliver(pid, number):
    """Sends the signal and waits until the process has taken it."""
    os.kill(pid, number)
    h.wait_until("the signal taken", lambda: not signal_pending(pid, number), timeout=60)


def read_until(proc, wanted, timeout=60):
    """The probe's lines up to and with `wanted`."""
    lines, deadline = [], time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        lines.append(line.rstrip("\n"))
        if lines[-1] == wanted:
            return lines
    raise h.Failure("never got %r, only:\n%s" % (wanted, "\n".join(lines)))


@dataclass
class Situation:
    name: str  # also the key of its words in Manual.keywords
    program: str  # "probe" or "licht"
    arguments: tuple = ()
    settings: dict = field(default_factory=dict)
    ready: str = ""  # the probe's line after which the signal is sent
    signal: int = 0

    def status(self, work, need_tools):
        """The status the program ends with here."""
        if self.program == "licht":
            need_built(need_tools, PROGRAM, "program")
            result = subprocess.run([PROGRAM, *self.arguments], env=bare_env(**self.settings),
                                    cwd=work, capture_output=True, text=True, timeout=60)
            return result.returncode
        need_built(need_tools, PROBE, "test probe")
        proc = subprocess.Popen([PROBE, *self.arguments], cwd=work, text=True,
                                env=bare_env(QT_QPA_PLATFORM="offscreen", **self.settings),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=h.child_setup)
        try:
            if self.signal:
                read_until(proc, self.ready)
                deliver(proc.pid, self.signal)
            proc.communicate(timeout=60)
            return proc.returncode
        finally:
            h.stop_group(proc)


SITUATIONS = [
    Situation("Ende", "probe", ("ende",)),
    Situation("close box", "probe", ("close",)),
    Situation("Cancel", "probe", ("fail-escape",)),
    Situation("Cancel", "probe", ("load-error-escape",)),
    Situation("OK", "probe", ("fail-enter",)),
    Situation("SIGTERM", "probe", ("wait",), ready="shown: yes", signal=signal.SIGTERM),
    Situation("SIGINT", "probe", ("wait",), ready="shown: yes", signal=signal.SIGINT),
    Situation("error box", "probe", ("wait-at-load-error",), ready="box open",
              signal=signal.SIGTERM),
    Situation("display", "licht", settings={"QT_QPA_PLATFORM": "xcb"}),
    Situation("plugin", "licht", settings={"QT_QPA_PLATFORM": "nosuchplatform"}),
]


def shell_shows(work, number, need_tools):
    """What a shell shows as the status of the program that a second signal of this kind
    killed while one of its handlers did not return."""
    need_built(need_tools, PROBE, "test probe")
    need_tools("tst_manual", ("sh",))
    shell = subprocess.Popen(["sh", "-c", '"$0" hang; echo "status $?"', PROBE], cwd=work,
                             text=True, env=bare_env(QT_QPA_PLATFORM="offscreen"),
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, preexec_fn=h.child_setup)
    try:
        read_until(shell, "hanging")
        with open("/proc/%d/task/%d/children" % (shell.pid, shell.pid)) as f:
            children = [int(pid) for pid in f.read().split()]
        if len(children) != 1:
            raise h.Failure("the shell runs %d programs, not the probe alone" % len(children))
        deliver(children[0], number)  # taken, and left for the loop, which never comes
        os.kill(children[0], number)
        out, _ = shell.communicate(timeout=60)
    finally:
        h.stop_group(shell)
    found = re.search(r"^status (\d+)$", out, re.MULTILINE)
    if not found:
        raise h.Failure("the shell showed no status: %r" % out)
    return int(found.group(1))


# --- the rows --------------------------------------------------------------------------
def diagnostics_rows():
    rows = []
    for manual in MANUALS:
        try:
            blocks = examples(section(manual, manual.diagnostics))
        except h.Failure:
            blocks = [None]  # the row says what is missing
        for number, block in enumerate(blocks, 1):
            last = block[-1] if block else ""
            rows.append(pytest.param(manual, number, id="%s %s example %d: %s" % (
                manual.name, manual.diagnostics, number, last)))
    return rows


@pytest.mark.parametrize("manual,number", diagnostics_rows())
def test_diagnostics_example(manual, number, start_failures, need_tools):
    """An example of DIAGNOSTICS is what the program writes in one of the situations."""
    block = examples(section(manual, manual.diagnostics))[number - 1]
    said, missed = start_failures
    # The program's own lines come last, after what Qt and its libraries wrote on the way.
    matches = [name for name, (_, lines) in said.items() if lines[-len(block):] == block]
    if not matches and missed:
        need_tools("tst_manual", reason="%s example %d matches nothing the program said here; "
                   "what it says %s cannot be made here" % (manual.name, number,
                                                            ", ".join(missed)))
    assert matches, "%s quotes\n    %s\nbut the program writes that in no situation; it " \
        "writes:\n%s" % (manual.name, "\n    ".join(block), "\n".join(
            "  %s:\n    %s" % (name, "\n    ".join(lines)) for name, (_, lines) in said.items()))
    for name in matches:
        status = said[name][0]
        listed = statuses(section(manual, manual.exit_status))
        assert status in listed, "%s: the program ends with %d, which %s does not list" % (
            name, status, manual.exit_status)


@pytest.fixture(scope="module")
def observed(folders, need_tools):
    """The status the program ends with in each situation, in SITUATIONS' order."""
    work, _ = folders
    return [(situation, situation.status(work, need_tools)) for situation in SITUATIONS]


@pytest.mark.parametrize("manual", [pytest.param(m, id="%s %s" % (m.name, m.exit_status))
                                    for m in MANUALS])
def test_exit_status(manual, observed):
    """Each situation is told under the status the program returns there, and every listed
    status is one the program returns."""
    listed = statuses(section(manual, manual.exit_status))
    problems = []
    for situation, status in observed:
        words = manual.keywords[situation.name]
        if status not in listed:
            problems.append("%s (%s) ends with %d, which is not listed" % (
                situation.name, " ".join(situation.arguments), status))
        elif not re.search(r"\b%s\b" % re.escape(words), listed[status], re.IGNORECASE):
            problems.append("%s (%s) ends with %d, but that paragraph does not speak of %r: %s"
                            % (situation.name, " ".join(situation.arguments), status, words,
                               listed[status]))
    returned = {status for _, status in observed}
    for status in sorted(set(listed) - returned):
        problems.append("%d is listed, but no situation ends with it: %s" % (
            status, listed[status]))
    assert not problems, "\n".join(problems)


@pytest.mark.parametrize("manual", [pytest.param(m, id="%s %s: what a shell shows" % (
    m.name, m.exit_status)) for m in MANUALS])
def test_killed_status(manual, folders, need_tools):
    """`a shell shows 143 for SIGTERM`: the numbers the section gives for the signals that
    kill the program are those a shell shows."""
    work, _ = folders
    said = " ".join(paragraph_text([line]) for line in section(manual, manual.exit_status))
    pairs = re.findall(r"\b(\d+) \w+ (SIG[A-Z]+)\b", said)
    named = {name for _, name in pairs}
    assert {"SIGTERM", "SIGINT"} <= named, \
        "%s says nothing of what a shell shows for SIGTERM and SIGINT: %s" % (manual.name, said)
    problems = []
    for number, name in pairs:
        shown = shell_shows(work, getattr(signal, name), need_tools)
        if shown != int(number):
            problems.append("%s says %s for %s, a shell shows %d" % (
                manual.name, number, name, shown))
    assert not problems, "\n".join(problems)


@pytest.fixture(scope="module")
def broken_connection(folders, need_tools):
    """The status and the standard error of the program whose X server ends under it."""
    need_built(need_tools, PROGRAM, "program")
    import xsession as xs
    need_tools("tst_manual", ("Xvfb",), (xs.XLIB,))
    work, _ = folders
    server = xs.XServer().start()
    proc = None
    try:
        server.watch_maps()
        # A program whose display is pulled away ends without tidying up; what it leaves
        # allocated then is no leak (under LeakSanitizer it would change the status).
        lsan = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), "detect_leaks=0"]))
        proc = subprocess.Popen([PROGRAM], cwd=work, env=dict(
            server.env(), LC_ALL="C", QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1",
            LSAN_OPTIONS=lsan),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            preexec_fn=h.child_setup)
        server.wait_for_map(proc.pid, "Licht", time.perf_counter() + 60)
        h.stop_group(server.proc)
        _, errors = proc.communicate(timeout=60)
        return proc.returncode, errors.splitlines()
    finally:
        h.stop_group(proc)
        server.stop()


@pytest.mark.parametrize("manual", [pytest.param(m, id="%s %s: the X server ends" % (
    m.name, m.exit_status)) for m in MANUALS])
def test_broken_connection(manual, broken_connection):
    """The X server ends while the program runs: the status tells it, under the paragraph
    that speaks of the X server."""
    status, lines = broken_connection
    listed = statuses(section(manual, manual.exit_status))
    assert status in listed, "the program ends with %d, which is not listed" % status
    words = manual.keywords["X server"]
    assert re.search(r"\b%s\b" % re.escape(words), listed[status]), \
        "the program ends with %d, but that paragraph does not speak of %r: %s" % (
            status, words, listed[status])
    # What Qt writes then is Qt's, in words that change from one Qt to the next; the manual
    # quotes none of it.
    assert not re.findall(r"[“„](.+?)[”“]", listed[status]), \
        "the paragraph of %d quotes the toolkit's words: %s" % (status, listed[status])


# Block macros and their partners; those marked False do not nest.
PAIRS = {"EX": ("EE", False), "nf": ("fi", False), "SY": ("YS", False), "TS": ("TE", False),
         "EQ": ("EN", False), "UR": ("UE", False), "MT": ("ME", False), "RS": ("RE", True)}
CLOSERS = {closer: opener for opener, (closer, _) in PAIRS.items()}


def unpaired(lines):
    """Where a block macro lacks its partner: opened and not closed before the next section
    or the end, opened again inside itself, or closed without being opened."""
    problems, open_blocks = [], []  # (macro, line number)
    for number, line in enumerate(lines + [".SH"], 1):
        found = re.match(r"\.\s*([A-Za-z]+)\b", line)
        if not found:
            continue
        name = found.group(1)
        if name in ("SH", "SS"):
            for macro, where in open_blocks:
                problems.append(".%s at line %d is not closed by .%s before %s" % (
                    macro, where, PAIRS[macro][0],
                    "the end" if number > len(lines) else "line %d (.%s)" % (number, name)))
            open_blocks = []
        elif name in PAIRS:
            if not PAIRS[name][1] and any(macro == name for macro, _ in open_blocks):
                problems.append(".%s at line %d opens again a .%s not yet closed" % (
                    name, number, name))
            open_blocks.append((name, number))
        elif name in CLOSERS:
            if not open_blocks or open_blocks[-1][0] != CLOSERS[name]:
                problems.append(".%s at line %d closes no .%s%s" % (
                    name, number, CLOSERS[name], " (.%s at line %d is open)" % open_blocks[-1]
                    if open_blocks else ""))
                open_blocks = [b for b in open_blocks if b[0] != CLOSERS[name]]
            else:
                open_blocks.pop()
    return problems


@pytest.mark.parametrize("manual", [pytest.param(m, id="%s: every block macro has its partner"
                                                 % m.name) for m in MANUALS])
def test_macro_pairs(manual):
    problems = unpaired(read_manual(manual))
    assert not problems, "%s:\n%s" % (manual.name, "\n".join(problems))
