"""What the end-to-end scripts, the package tests and the benchmarks share: the parameters
of a table, stopping what they started, failures and bounded waits, and a screen reader's
actions.

pytest runs the scripts: tests/conftest.py says how a case that cannot run here skips and
tells CTest so, tests/e2e/conftest.py holds the end-to-end options, display servers and
folders and what a failed case reports. A script is its tables and the few steps particular
to it; it imports this module, `xsession` (display servers and window managers), `window`
(the window's looks and the Session that drives and checks it) and `expected` (what the
window must show). Importing any of them only defines names.
"""

import contextlib
import ctypes
import os
import shutil
import signal
import subprocess
import time


# --- a table --------------------------------------------------------------------------
def params(rows):
    """A table's rows as pytest's parameters, each named by its `name`; a row with an
    `xfail` (a known fault of the program: why it is expected to fail) must fail."""
    import pytest
    return [pytest.param(row, id=row.name, marks=[pytest.mark.xfail(
        reason=row.xfail, strict=True)] if getattr(row, "xfail", "") else [])
        for row in rows]


# --- processes ------------------------------------------------------------------------
_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def child_setup():
    """For subprocess's preexec_fn: an own process group, so the whole tree can be killed,
    and gone with us if we are killed."""
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def stop_group(proc, grace=3.0):
    """Ends a process started in a group of its own and everything in that group."""
    if proc is None:
        return
    if proc.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    # The leader may be gone while others in its group live on.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        proc.wait(grace)


# --- failures and waits ---------------------------------------------------------------
WAIT = float(os.environ.get("LICHT_E2E_WAIT", "10"))  # bound for every wait, seconds


class Failure(AssertionError):
    pass


class Fatal(Failure):
    """A failure that no waiting can mend, such as the program having ended."""


def wait_until(what, probe, timeout=None, interval=0.05):
    """Polls probe() until it returns something true; returns it or raises Failure."""
    deadline = time.monotonic() + (WAIT if timeout is None else timeout)
    last = None
    while True:
        try:
            result = probe()
        except Fatal:
            raise
        except Failure as e:
            result, last = None, e
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for %s%s" % (what, ": %s" % last if last else ""))
        time.sleep(interval)


def close(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def hexcolour(c):
    return "#%02X%02X%02X" % tuple(c)


def fresh_folder(path):
    """Empties a folder for this run's screenshots, making it where it is missing."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def run_steps(steps, run, show=None):
    """Runs a case's steps one by one through run(step); a failure names the step and its
    number. show(step), if given, is told of each step first."""
    for number, step in enumerate(steps, 1):
        if show:
            show(step)
        try:
            run(step)
        except Failure as e:
            raise Failure("step %d %s: %s" % (number, step, e)) from None


# --- accessible actions, as a screen reader's user runs them ---------------------------
PRESS, RELEASE, FOCUS = "Press", "Release", "SetFocus"


def actions(acc):
    """An accessible's actions as {name: description}."""
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): action.getDescription(i) for i in range(action.nActions)}


def do_action(acc, what, name):
    """Runs the action `name` of the accessible `what`, which must offer it."""
    offered = list(actions(acc))
    if name not in offered:
        raise Failure("%s offers %s, not %s" % (what, offered, name))
    if not acc.queryAction().doAction(offered.index(name)):
        raise Failure("%s's action %s was refused" % (what, name))
