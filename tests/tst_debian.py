#!/usr/bin/env python3
"""What debian/ tells the package's builder and its installed test, held to the project,
without building the package:

- the cmake command that debhelper runs for the package build compiles the project's tests
  exactly as debian/rules decides (LICHT_PACKAGE_TESTS): a build that compiles them without
  running them takes twice as long for nothing, and one that leaves them out where the rules
  mean to run them runs nothing;
- the places the autopkgtest (debian/tests/desktop) clicks and reads in the window are those
  of tests/support/expected.json, where every other test takes them from: a control moved
  in the form, or a typo in the script, fails here and not only where the autopkgtest runs.

    python3 -m pytest tests/tst_debian.py [-k NAME]

Skipped (77 for CTest) without make or debhelper.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
import expected as ex  # noqa: E402
import harness as h  # noqa: E402

SOURCE_DIR = os.path.dirname(HERE)
RULES = os.path.join(SOURCE_DIR, "debian", "rules")
AUTOPKGTEST = os.path.join(SOURCE_DIR, "debian", "tests", "desktop")


def cmake_bool(value):
    """A CMake truth value as True or False; None for one CMake would not take as either."""
    word = value.strip().upper()
    if word in ("ON", "YES", "TRUE", "Y", "1"):
        return True
    if word in ("OFF", "NO", "FALSE", "N", "0", "IGNORE", "NOTFOUND", "") or \
            word.endswith("-NOTFOUND"):
        return False
    return None


def make_env(**more):
    """The environment for a make of our own: none of an outer make's flags, as where this
    test runs inside the package build's own make (its unit tests), whose MAKEFLAGS would
    have the inner make print its directories among the values it is asked for."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    env.update(more)
    return env


def rules_decision(build_options):
    """LICHT_PACKAGE_TESTS as debian/rules sets it for a build with these DEB_BUILD_OPTIONS,
    read by make itself."""
    result = subprocess.run(
        ["make", "-s", "--no-print-directory", "-f", RULES, "--eval",
         "licht-print-decision: ; @echo '$(LICHT_PACKAGE_TESTS)'", "licht-print-decision"],
        capture_output=True, text=True, timeout=60, cwd=SOURCE_DIR,
        env=make_env(DEB_BUILD_OPTIONS=build_options))
    if result.returncode != 0:
        raise h.Failure("make cannot read debian/rules: %s" % result.stderr.strip())
    return result.stdout.strip()


# A shell word that assigns a variable for the command after it: NAME=value.
ASSIGNMENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*=")
# The options of env(1) that take the next word as their value.
ENV_OPTIONS_WITH_VALUE = ("-u", "--unset", "-C", "--chdir")


def simple_commands(line):
    """The commands of a shell line, each as the words of its program and its arguments:
    split as the shell splits them (quotes, escapes, `&&`, `;`), with what only sets up a
    command's environment set aside, the leading NAME=value assignments and an `env` with
    its options and assignments. None where the line is not shell."""
    lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    try:
        words = list(lexer)
    except ValueError:
        return None
    commands, current = [], []
    for word in words + [";"]:
        if word and set(word) <= set("&|;()<>"):
            if current:
                commands.append(current)
            current = []
        else:
            current.append(word)
    return [program_and_arguments(words) for words in commands]


def program_and_arguments(words):
    words = list(words)
    while True:
        while words and ASSIGNMENT.match(words[0]):
            words.pop(0)
        if not words or os.path.basename(words[0]) != "env":
            return words
        words.pop(0)
        while words and words[0].startswith("-"):
            option = words.pop(0)
            if option == "--":
                break
            if option in ENV_OPTIONS_WITH_VALUE and words:
                words.pop(0)


def cache_entries(arguments):
    """The cache entries a cmake command line sets, -DNAME[:TYPE]=VALUE or -D NAME=...,
    as NAME: VALUE; a later one wins, as in cmake."""
    entries = {}
    for number, word in enumerate(arguments):
        if word == "-D" and number + 1 < len(arguments):
            word = "-D" + arguments[number + 1]
        match = re.fullmatch(r"-D([^:=]+)(?::[^=]*)?=(.*)", word, re.S)
        if match:
            entries[match.group(1)] = match.group(2)
    return entries


def configure_command(build_options):
    """The cmake command that dh_auto_configure runs in the package build, as debhelper's
    no-act mode prints it, in a scratch copy of the files it looks at: its line and its
    arguments. Debhelper prints it as a shell line, which on some releases sets variables
    for it first (NAME=value cmake ..., or env ... cmake ...)."""
    scratch = tempfile.mkdtemp(prefix="licht-debian-")
    try:
        shutil.copytree(os.path.join(SOURCE_DIR, "debian"), os.path.join(scratch, "debian"))
        shutil.copy(os.path.join(SOURCE_DIR, "CMakeLists.txt"), scratch)
        env = make_env(DH_NO_ACT="1", DH_VERBOSE="1", DEB_BUILD_OPTIONS=build_options)
        result = subprocess.run(["make", "-s", "-f", "debian/rules", "override_dh_auto_configure"],
                                capture_output=True, text=True, timeout=120, cwd=scratch,
                                env=env, preexec_fn=h.child_setup)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if result.returncode != 0:
        raise h.Failure("debian/rules override_dh_auto_configure failed (%d): %s"
                        % (result.returncode, result.stderr.strip()))
    found = []
    for line in result.stdout.splitlines():
        for command in simple_commands(line) or []:
            if command and os.path.basename(command[0]) == "cmake":
                found.append((line.strip(), command[1:]))
    if len(found) != 1:
        raise h.Failure("not one cmake command in:\n%s" % result.stdout)
    return found[0]


def shell_assignments(path):
    """The script's plain assignments of whole numbers, name=123, wherever they stand."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for name, value in re.findall(r"(?:^|\s)([a-z_]+)=(\d+)(?=\s|$)", text, re.MULTILINE):
        if name in found and found[name] != int(value):
            raise h.Failure("%s sets %s twice, to %s and %s" % (
                os.path.relpath(path, SOURCE_DIR), name, found[name], value))
        found[name] = int(value)
    return found


# --- the rows ------------------------------------------------------------------------
@dataclass
class Build:
    name: str
    options: str  # DEB_BUILD_OPTIONS

    def check(self):
        decision = rules_decision(self.options)
        wanted = cmake_bool(decision)
        if wanted is None:
            return "debian/rules sets LICHT_PACKAGE_TESTS to %r, not a CMake truth value" % (
                decision)
        command, arguments = configure_command(self.options)
        given = cache_entries(arguments).get("LICHT_BUILD_TESTS")
        # Not given, the project's own default counts: tests on.
        built = cmake_bool(given) if given is not None else True
        if built != wanted:
            return "debian/rules decides LICHT_PACKAGE_TESTS=%s, but the package build " \
                   "configures with tests %s:\n    %s" % (decision, "on" if built else "off",
                                                         command)
        return None


@dataclass
class Line:
    """A configure line in a form some debhelper prints, read as the rows above read the
    real one: so that each form is held on every release, not only where that debhelper
    is."""
    name: str
    line: str
    tests: object  # LICHT_BUILD_TESTS as the line sets it; None: the line runs no cmake

    def check(self):
        commands = [c for c in simple_commands(self.line) or []
                    if c and os.path.basename(c[0]) == "cmake"]
        if self.tests is None:
            return "read a cmake command in %r" % self.line if commands else None
        if len(commands) != 1:
            return "found %d cmake commands in %r" % (len(commands), self.line)
        got = cache_entries(commands[0][1:]).get("LICHT_BUILD_TESTS")
        if got != self.tests:
            return "read LICHT_BUILD_TESTS=%r in %r, not %r" % (got, self.line, self.tests)
        return None


CMAKE_FLAGS = '-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None "-GUnix Makefiles"'


def inside(point, rect):
    x, y = point
    left, top, width, height = rect
    return left <= x < left + width and top <= y < top + height


@dataclass
class Place:
    name: str
    names: tuple  # the script's variables, in the order of `wanted`'s values
    wanted: object  # their values, or a function of them that says what is wrong

    def check(self):
        values = shell_assignments(AUTOPKGTEST)
        missing = [n for n in self.names if n not in values]
        if missing:
            return "debian/tests/desktop sets no %s" % ", ".join(missing)
        got = tuple(values[n] for n in self.names)
        if callable(self.wanted):
            return self.wanted(got)
        if got != self.wanted:
            return "debian/tests/desktop has %s = %s, expected.json says %s" % (
                ", ".join(self.names), got, self.wanted)
        return None


def window_background(point):
    """A point of the client area where no control lies: the window's own colour."""
    if not inside(point, (0, 0) + ex.CLIENT[2:]):
        return "%s lies outside the %dx%d client area" % ((point,) + ex.CLIENT[2:])
    on = [name for name, rect in ex.CONTROLS.items() if len(rect) == 4 and inside(point, rect)]
    if on:
        return "%s lies on %s, not on the window's background" % (point, ", ".join(on))
    return None


ROWS = [
    Build("the package build configures the tests as debian/rules decides", ""),
    Build("the same with DEB_BUILD_OPTIONS=nocheck", "nocheck"),
    Line("debhelper 13.11's line: cd, then cmake",
         "\tcd obj-x86_64-linux-gnu && cmake %s -DLICHT_BUILD_TESTS=OFF .." % CMAKE_FLAGS,
         "OFF"),
    Line("debhelper 13.24's line: variables set before cmake",
         "\tcd obj-x86_64-linux-gnu && DEB_PYTHON_INSTALL_LAYOUT=deb PKG_CONFIG=pkg-config "
         "cmake %s -DLICHT_BUILD_TESTS=ON .." % CMAKE_FLAGS, "ON"),
    Line("a line through env, which unsets a variable and quotes a value",
         "cd obj && env -u CFLAGS -- 'FLAGS=-O2 -g' /usr/bin/cmake -D "
         "LICHT_BUILD_TESTS:BOOL=ON %s -DLICHT_BUILD_TESTS:BOOL=OFF .." % CMAKE_FLAGS, "OFF"),
    Line("a line that only names cmake runs none",
         "echo cmake -DLICHT_BUILD_TESTS=ON && PKG_CONFIG=cmake make", None),
    Place("the autopkgtest clicks the middle of Einschalten", ("button_x", "button_y"),
          ex.centre("BtAn")),
    Place("the autopkgtest reads the window's colour off every control",
          ("probe_x", "probe_y"), window_background),
    Place("the autopkgtest compares the picture area",
          ("picture_x", "picture_y", "picture_w", "picture_h"), ex.CONTROLS["Image1"]),
]


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("debian", ("make", "dh", "dh_auto_configure"))


@pytest.mark.parametrize("row", h.params(ROWS))
def test_row(row):
    problem = row.check()
    assert problem is None, problem
