"""What pytest brings to every script it runs here (tst_*.py in this folder and in e2e/, whose
conftest.py adds the end-to-end ones' own): the two ways a case that cannot run here skips,
the exit status by which CTest learns that a script was skipped, a scratch folder, and the
package tests' options.

A case that cannot run here says why in one line, in one of two ways:
- need_tools (a fixture): something is missing that installing would bring (a program, a
  Python module, a built file). The case skips, or, where the whole suite must run
  (LICHT_REQUIRE_TOOLS=1, which tools/setup.sh test sets after installing everything), the
  run ends as failed.
- pytest.skip(reason): the case cannot run here whatever is installed (a screen reader of the
  user's own runs, a window manager built without X11). It always skips.
"""

import importlib
import os
import shutil
import signal
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]

# The exit status by which a script tells CTest that it was skipped (SKIP_RETURN_CODE).
SKIPPED = 77


# --- a case that lacks something --------------------------------------------------------
def tools_required():
    return os.environ.get("LICHT_REQUIRE_TOOLS") == "1"


def lacking(tools, modules=()):
    """What of the programs `tools` is not on the PATH, and which of the Python `modules`,
    given as (module, package that brings it), this interpreter cannot import."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    for module, package in modules:
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append("%s for %s" % (package, sys.executable))
    return missing


def _need(script, tools=(), modules=(), reason=None):
    """Skips the case where one of the programs `tools` or of the Python `modules` is
    missing, or where the script found something else missing and says so in `reason`; ends
    the run as failed instead where the whole suite must run."""
    missing = lacking(tools, modules)
    if missing:
        reason = "missing %s (tools/setup.sh test installs them)" % ", ".join(missing)
    if reason:
        line = "%s: %s" % (script, reason)
        if tools_required():
            pytest.exit(line, returncode=1)
        pytest.skip(line)


@pytest.fixture(scope="session")
def need_tools():
    """need_tools(script, tools=(), modules=(), reason=None): see _need()."""
    return _need


# --- CTest's skip status ----------------------------------------------------------------
class _Outcomes:
    ran = skipped = 0


def pytest_collectreport(report):
    if report.skipped:
        _Outcomes.skipped += 1


def pytest_runtest_logreport(report):
    if hasattr(report, "wasxfail") or report.failed or (report.passed and report.when == "call"):
        _Outcomes.ran += 1
    elif report.skipped:
        _Outcomes.skipped += 1


def pytest_sessionfinish(session, exitstatus):
    """A run whose cases were all skipped ends with the status by which CTest counts it as
    skipped."""
    if _Outcomes.skipped and not _Outcomes.ran and exitstatus in (
            pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED):
        session.exitstatus = SKIPPED


def pytest_configure(config):
    # A termination request (ctest's timeout) ends the run as Ctrl+C does: through the
    # fixtures' clean-up, which stops what they started and removes what they made.
    def stop(_signum, _frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)


# --- what the cases share ---------------------------------------------------------------
@pytest.fixture(scope="module")
def scratch(request):
    """A folder for a script's files, removed after its last case."""
    folder = tempfile.mkdtemp(prefix="licht-%s-" % request.module.__name__)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def x_server():
    """One Xvfb for all cases of a script, at the usual screen size. A script checks for the
    tools it needs first (its own module-scoped, autouse fixture)."""
    import xsession as xs
    server = xs.XServer()
    try:
        yield server.start()
    finally:
        server.stop()


# --- the package tests (tst_package.py, tst_reproducible.py) ----------------------------
def pytest_addoption(parser):
    group = parser.getgroup("licht-package", "the package tests")
    group.addoption("--built", help="the folder of the shared package build (CTest's "
                    "tst_package_build, tests/debpackage.py FOLDER, makes it)")
    group.addoption("--source-dir", default=os.path.dirname(HERE),
                    help="the project's files (tst_package.py); the tree this script is in "
                    "by default")
    group.addoption("--project-version", help="the project's version (tst_package.py)")


def given(request, option, what):
    value = request.config.getoption(option)
    if not value:
        raise pytest.UsageError("give %s: --%s" % (what, option.replace("_", "-")))
    return value


@pytest.fixture(scope="session")
def package_folder(request):
    """The folder of the test run's shared package build."""
    return os.path.abspath(given(request, "built", "the shared package build's folder"))


@pytest.fixture(scope="session")
def source_dir(request):
    return os.path.abspath(request.config.getoption("source_dir"))


@pytest.fixture(scope="session")
def project_version(request):
    return given(request, "project_version", "the project's version")
