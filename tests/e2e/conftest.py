"""What pytest brings to the end-to-end scripts besides what tests/conftest.py brings every
script (how a case that cannot run here skips, CTest's skip status, a scratch folder): their
options, the display server, working folders, window managers and session bus they share,
and what a failed case reports (the failure, a screenshot of the screen and the program's
output).

    python3 -m pytest tests/e2e/tst_licht.py --licht build/licht [-k NAME] [--artifacts DIR]
"""

import os
import shutil
import subprocess
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, os.pardir, "support")]
import harness as h  # noqa: E402
import window as w  # noqa: E402
import xsession as xs  # noqa: E402


# --- options --------------------------------------------------------------------------
def pytest_addoption(parser):
    group = parser.getgroup("licht", "the end-to-end scripts")
    group.addoption("--licht", help="the program to test")
    group.addoption("--artifacts", help="folder for screenshots of the failed cases; it is "
                    "emptied first, so it holds only this run's failures")
    group.addoption("--text-sample", help="tests/e2e/text_sample as built (tst_fonts.py)")
    group.addoption("--bilder", default=os.path.join(HERE, os.pardir, os.pardir, "Bilder"),
                    help="the program's pictures (tst_wayland.py); the source tree's by default")
    group.addoption("--shots", help="folder for a screenshot of every row (tst_fonts.py)")


def pytest_configure(config):
    for option in ("artifacts", "shots"):
        if config.getoption(option):
            h.fresh_folder(os.path.abspath(config.getoption(option)))


def _path_option(request, option, what):
    value = request.config.getoption(option)
    if not value:
        raise pytest.UsageError("give %s: --%s PATH" % (what, option.replace("_", "-")))
    return os.path.abspath(value)


@pytest.fixture(scope="session")
def licht(request):
    """The program under test."""
    return _path_option(request, "licht", "the program to test")


@pytest.fixture(scope="session")
def text_sample(request):
    return _path_option(request, "text_sample", "the text_sample tool")


@pytest.fixture(scope="session")
def bilder(request):
    return os.path.abspath(request.config.getoption("bilder"))


@pytest.fixture(scope="session")
def artifacts(request):
    """The folder for screenshots of failed cases, None without --artifacts."""
    folder = request.config.getoption("artifacts")
    return os.path.abspath(folder) if folder else None


# --- what the cases share -------------------------------------------------------------
@pytest.fixture(scope="module")
def pictures(scratch):
    """The pictures the cases ask for, each made once (window.PictureMaker)."""
    return w.PictureMaker(scratch)


@pytest.fixture
def workdir():
    """The program's working folder for one case."""
    folder = tempfile.mkdtemp(prefix="licht-e2e-case-")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def window_manager():
    """Starts one of xsession.WINDOW_MANAGERS on a server: start(server, name="openbox",
    args=()); each is stopped after the case, and what it told the screen is removed. Where
    the manager cannot run on an X server here, the case skips with the reason."""
    started = []

    def start(server, name="openbox", args=()):
        # A manager that cannot run on an X server here (a mutter built without X11) is
        # nothing installing could bring: its rows skip with the reason.
        reason = xs.wm_unavailable(name)
        if reason:
            pytest.skip(reason)
        started.append(server)
        server.start_wm(name, args)

    yield start
    for server in reversed(started):
        if server.wm is not None:
            server.stop_wm()


class Record:
    """What a case tells of itself should it fail: the server whose screen is shot, the
    program whose output is shown, and further sections (a title and a function that gives
    the text). The program is stopped after the case, after the screenshot."""

    def __init__(self):
        self.server = None
        self.program = None
        self.output = lambda text: text  # what of the program's output the report shows
        self.sections = []

    def watch(self, program):
        """An xsession.Program not started yet, which the record stops after the case."""
        self.program = program
        self.server = program.server
        return program

    def start(self, program):
        """Starts an xsession.Program, which the record then stops after the case."""
        return self.watch(program).start()

    def add(self, title, text):
        self.sections.append((title, text))

    def report(self, name, artifacts):
        found = []
        if artifacts and isinstance(self.server, xs.XServer) and self.server.name:
            found.append(("screenshot", self.server.screenshot(artifacts, name)))
        if self.program is not None and self.program.proc is not None:
            found.append(("licht's output", self.output(self.program.stderr()) or "(none)"))
        for title, text in self.sections:
            try:
                found.append((title, text()))
            except Exception as e:  # noqa: BLE001 - the failure itself is reported anyway
                found.append((title, "cannot be told: %r" % e))
        return found

    def close(self):
        try:
            if isinstance(self.server, xs.XServer) and self.server.disp is not None:
                self.server.release_everything()
        finally:
            if self.program is not None:
                self.program.stop()


@pytest.fixture
def record():
    rec = Record()
    yield rec
    rec.close()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if call.when != "call" or not report.failed:
        return
    if call.excinfo is not None and isinstance(call.excinfo.value, h.Failure):
        # A failure of ours says what went wrong; its traceback would only show where the
        # harness noticed it. Every other error keeps its traceback.
        report.longrepr = str(call.excinfo.value)
    rec = item.funcargs.get("record")
    if rec is not None:
        name = item.callspec.id if hasattr(item, "callspec") else item.name
        artifacts = item.config.getoption("artifacts")
        for title, text in rec.report(name, artifacts and os.path.abspath(artifacts)):
            report.sections.append((title, text))


# --- a session bus of the tests' own --------------------------------------------------
@pytest.fixture(scope="session")
def own_session_bus(need_tools):
    """A D-Bus session of the tests' own, for the scripts that talk to the accessibility
    bus: no desktop's screen reader or accessibility bus takes part, and whatever the bus
    starts ends with it. Settings that the accessibility bus's launcher or Orca might write
    stay in memory. One for the whole run, as the accessibility library stays connected to
    the first bus it met.

    The session has a runtime folder of its own, removed at the end. The accessibility bus's
    launcher puts the bus's socket at one fixed place in the runtime folder (in ~/.cache where
    none is set), and a launcher that starts takes that place over from one that runs: two
    sessions of one user, a desktop's and a test's or two tests', would otherwise swap their
    buses under the programs that join one later, and one ending would leave the other's
    without a socket."""
    need_tools("e2e", ("dbus-daemon",))
    saved = dict(os.environ)
    for key in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"):
        os.environ.pop(key, None)
    runtime = tempfile.mkdtemp(prefix="licht-e2e-runtime-")  # only ours may enter
    os.environ.update(LICHT_E2E_OWN_BUS="1", GSETTINGS_BACKEND="memory",
                      XDG_RUNTIME_DIR=runtime)
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address"], stdout=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, preexec_fn=h.child_setup)
    try:
        address = daemon.stdout.readline().decode().strip()
        if not address:
            raise h.Failure("dbus-daemon ended with status %s before it told its address"
                            % daemon.wait())
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        yield address
    finally:
        h.stop_group(daemon)
        daemon.stdout.close()
        os.environ.clear()
        os.environ.update(saved)
        shutil.rmtree(runtime, ignore_errors=True)

