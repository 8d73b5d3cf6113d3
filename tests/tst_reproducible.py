#!/usr/bin/env python3
"""Two builds of one source give the same package, byte for byte.

Builds the binary package once more with dpkg-buildpackage, in a copy of the tree, and
compares it with the test run's shared build (tst_package_build), with everything varied
that a builder may vary and the package must not show: the folder (other names, another depth; no spaces, with which dpkg-buildflags leaves the
build path in the debugging data, and so in the build id), the time
(the builds run apart; the second copy's files carry the time of the copy, the first's keep
theirs; time zones 26 hours apart, so that even the local date differs), the umask and the
locale. The two .deb files must have the same sha256. Where they differ, the test fails
with diffoscope's account of the difference, which names the file and the bytes.

    python3 -m pytest tests/tst_reproducible.py --built FOLDER

FOLDER holds the shared build (tests/debpackage.py FOLDER makes it). Skipped (77 for CTest)
without the packaging tools or diffoscope.
"""

import hashlib
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import debpackage as package  # noqa: E402
xs = package.xs

# How the second build differs from the shared one (debpackage.SHARED_BUILD), besides the
# folder and the time: also without the unit tests (nocheck), which a builder may leave out
# and which must not change the package.
SECOND_BUILD = {"folder": ("second-build", "one-folder-deeper"), "umask": 0o077,
                "keep_times": False,
                "env": {"DEB_BUILD_OPTIONS": "nocheck parallel=2", "LC_ALL": "C", "LANG": "C",
                        "LANGUAGE": "de_DE:de", "TZ": "Etc/GMT-14"}}
DIFFOSCOPE_LINES = 200


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def explain(first, second):
    """diffoscope's text report of the differences, cut to its beginning."""
    result = subprocess.run(["diffoscope", "--no-progress", "--text", "-", first, second],
                            capture_output=True, text=True, timeout=600,
                            preexec_fn=xs.child_setup)
    lines = (result.stdout + result.stderr).splitlines()
    more = len(lines) - DIFFOSCOPE_LINES
    return "\n".join(lines[:DIFFOSCOPE_LINES]) + (
        "\n[... %d more lines]" % more if more > 0 else "")


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("tst_reproducible", ("dpkg-buildpackage", "dh", "dpkg-deb", "diffoscope"))


def test_two_builds_are_identical(package_folder, scratch):
    shared, _changes = package.built(package_folder)
    print("%s  %s (the shared build)" % (sha256(shared), shared))
    folder = os.path.join(scratch, *SECOND_BUILD["folder"])
    deb, _changes = package.build_package(
        package.SOURCE_DIR, folder, options=("-us", "-uc", "-b"), env=SECOND_BUILD["env"],
        umask=SECOND_BUILD["umask"], keep_times=SECOND_BUILD["keep_times"])
    print("%s  %s" % (sha256(deb), os.path.relpath(deb, scratch)))
    assert sha256(shared) == sha256(deb), \
        "two builds of one source differ; diffoscope says:\n" + explain(shared, deb)
