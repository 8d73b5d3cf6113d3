#!/usr/bin/env python3
"""The Debian package as a distribution builds it and a user gets it.

Copies the project's files (those git tracks, or would) into a temporary folder and builds
the source and binary packages there with dpkg-buildpackage, as a distribution's builder
would from the source package; the tree the tests run from is left as it is. Checks the
binary package's dependencies and contents, validates its desktop entry and AppStream data,
unpacks it into a temporary root (no system install) and starts the unpacked program on an
X server of its own, from the folder the desktop entry names: the window must come up and
"Einschalten" must show the yellow lake without an error box. Started from a folder without
pictures, the same click must bring up the error box, which shows that the first check can
see one.

As a distribution would take it: lintian -EIL +pedantic on the .changes (source and
binary) says nothing, read from its JSON report by tag: every tag is mended or overridden,
and every override in debian/ gives its reason on the line above it;
the binary is stripped and has no RUNPATH; the manual pages are in place, compressed and
render without a complaint; the copyright file carries the licence of LICENSE; the
changelog names this version; and the menu entry and AppStream data pass their validators
without an error or warning.

As a distribution's builder builds it, the package build compiles and passes the unit tests
(and with nocheck, debian/rules runs none); what `cmake --install` puts into the package holds
no file of debian/; a Debian revision, a non-maintainer upload and a binary rebuild's entry
each configure, while a changelog at another upstream version is stopped.

Everything started here ends with the test, also when it fails or is killed.

    python3 -m pytest tests/tst_package.py --built FOLDER --project-version VERSION [-k NAME]

FOLDER holds the shared package build (tests/debpackage.py FOLDER makes it; CTest runs that
first as tst_package_build). Skipped (77 for CTest) without the packaging tools, Xvfb,
xdotool or ImageMagick.
"""

import configparser
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass

import pytest

# The X server and the program on it are run as the end-to-end suite runs them, and the
# window is expected to look as it expects.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
import expected  # noqa: E402
import harness as h  # noqa: E402
import xsession as xs  # noqa: E402
from debpackage import SOURCE_DIR, built, copy_tree, fail, run  # noqa: E402

APP_ID = "io.github.licht_lamp.Licht"
PREFIX = "/usr"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
PICTURES = ("See_gelb.jpg", "See_blau.jpg", "See_rot.jpg")

WINDOW_SIZE = expected.CLIENT[2:]
BUTTON_ON_CENTRE = expected.centre("BtAn")
PICTURE_AREA = expected.CONTROLS["Image1"]
PROBE = (10, 10)
YELLOW = expected.YELLOW

WAIT = 30  # seconds; every wait below is for a condition, this is only its bound

MANUAL_PAGES = ("usr/share/man/man1/licht.1.gz", "usr/share/man/de/man1/licht.1.gz")
DOC_DIR = "usr/share/doc/licht"


# ---- what the cases share ------------------------------------------------------------------

TOOLS = ("dpkg-buildpackage", "dh", "dpkg-deb", "dpkg-shlibdeps", "file", "readelf",
         "desktop-file-validate", "appstreamcli", "Xvfb", "xdotool", "convert", "identify",
         "lintian", "groff")


@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("tst_package", TOOLS, (xs.XLIB,))


@dataclass
class Package:
    deb: str
    changes: str
    tree: str  # the copy of the project it was built in
    log: str  # dpkg-buildpackage's output


@pytest.fixture(scope="module")
def package(package_folder):
    """The test run's shared build (tst_package_build)."""
    deb, changes = built(package_folder)
    return Package(deb, changes, os.path.join(package_folder, "licht"),
                   os.path.join(package_folder, "build.log"))


@pytest.fixture(scope="module")
def root(package, scratch):
    """The binary package unpacked into a root of its own."""
    folder = os.path.join(scratch, "root")
    run(["dpkg-deb", "-x", package.deb, folder])
    return folder


def desktop_entry(root):
    """The packaged menu entry's keys."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID),
                encoding="utf-8")
    return parser["Desktop Entry"]


def test_control(package):
    deb = package.deb
    fields = {}
    for name in ("Package", "Architecture", "Depends"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).strip()
    if fields["Package"] != "licht":
        fail("package name is %r" % fields["Package"])
    arch = run(["dpkg", "--print-architecture"]).strip()
    if fields["Architecture"] != arch:
        fail("architecture is %r, not %r" % (fields["Architecture"], arch))
    depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
    # What dpkg-shlibdeps finds; libqt6gui6 brings Qt's X11 platform plugin as well.
    for needed in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libjpeg62-turbo", "libc6"):
        # From Debian 13 on, a library whose interface changed with the 64-bit time_t
        # carries t64 in its package's name (libqt6core6t64).
        if needed not in depends and needed + "t64" not in depends:
            fail("Depends lacks %s: %s" % (needed, fields["Depends"]))
    # The package of Qt's VNC and TUIO plugins, which the program never loads.
    if "qt6-qpa-plugins" in depends:
        fail("Depends names qt6-qpa-plugins: %s" % fields["Depends"])


def test_contents(root):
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


def test_desktop_entry(root):
    run(["desktop-file-validate", os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)])
    run(["appstreamcli", "validate", "--no-net",
         os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)])
    entry = desktop_entry(root)
    for key, value in (("Name", "Licht"), ("Icon", APP_ID), ("Exec", PREFIX + "/bin/licht"),
                       ("Path", PREFIX + "/share/licht"), ("Terminal", "false")):
        if entry.get(key) != value:
            fail("desktop entry has %s=%r, expected %r" % (key, entry.get(key), value))


# Where the lintian of the releases the package is built on (Debian 12, 13 and unstable)
# cannot agree. No lintian override can be limited to a release:
# - an override that one release needs is of no use on another, whose lintian says so
#   (unused-override); these tags may be named there;
RELEASE_DEPENDENT_OVERRIDES = {
    "newer-standards-version":
        "the lintian of 12 and 13 knows Debian Policy up to 4.6.2 and 4.7.2, unstable's 4.7.4",
    "package-uses-old-debhelper-compat-version":
        "unstable's lintian recommends compat 14, which the debhelper of 12 and 13 call "
        "open for development",
    "recommended-field":
        "the Priority that dpkg gives by default from 1.22.13 on (13, unstable) is asked for "
        "by the lintian of 12 and 13",
}
# - a tag that only a newer lintian has cannot be overridden, as the older ones take an
#   override of a tag they do not know for an error (alien-tag); where it cannot be mended
#   either, it may stand, on the lintian that has it.
UNOVERRIDABLE = {
    "redundant-rules-requires-root-no-field":
        "Debian 12's dpkg builds a package without the field as root, with fakeroot, which a "
        "builder need not have",
}


def lintian_hints(changes):
    """What lintian at every level it has (-EIL +pedantic) says of the source and binary
    packages, overrides included, as its JSON report gives it: (file, hint) pairs, each hint
    with its tag, note, visibility and any override with lintian's reading of its reason."""
    # --allow-root: CI runs as root, and lintian would otherwise say so on every run. The
    # hints are judged here, so lintian's status only tells whether it ran (--fail-on none).
    result = subprocess.run(["lintian", "--allow-root", "-EIL", "+pedantic", "--show-overrides",
                             "--fail-on", "none", "--exp-output", "format=json", changes],
                            capture_output=True, text=True, timeout=600,
                            preexec_fn=xs.child_setup)
    try:
        report = json.loads(result.stdout)
    except ValueError:
        report = None
    if result.returncode != 0 or not isinstance(report, dict):
        fail("lintian (status %d) gave no report:\n%s%s"
             % (result.returncode, result.stdout, result.stderr))
    hints = []
    for group in report.get("groups") or []:
        for item in group.get("input_files") or []:
            hints += [(os.path.basename(item.get("path", "?")), hint)
                      for hint in item.get("hints") or []]
    return hints


def lintian_complaints(hints):
    """The hints that are neither mended nor overridden with a reason, as lines to show."""
    complaints = []
    for path, hint in hints:
        tag, note = hint.get("tag", "?"), hint.get("note") or ""
        line = "%s %s: %s %s" % (hint.get("visibility"), path, tag, note)
        override = hint.get("override")
        if override is not None:
            if not (override.get("justification") or "").strip():
                complaints.append(line + " (overridden without a reason)")
        elif hint.get("masks") or hint.get("visibility") == "classification":
            # Excused by lintian's own screens, or a description of the package, no verdict.
            continue
        elif tag == "unused-override" and note.split(" ")[0] in RELEASE_DEPENDENT_OVERRIDES:
            print("lintian: %s, as expected on some release: %s"
                  % (line, RELEASE_DEPENDENT_OVERRIDES[note.split(" ")[0]]))
        elif tag in UNOVERRIDABLE and hint.get("visibility") in ("info", "pedantic"):
            print("lintian: %s, which cannot be overridden or mended: %s"
                  % (line, UNOVERRIDABLE[tag]))
        else:
            complaints.append(line)
    return complaints


def test_lintian(package):
    """lintian on the source and binary packages at every level it has says nothing: each
    tag is fixed, or overridden in debian/ with its reason; where the releases' lintian
    disagree, an override may be unused (RELEASE_DEPENDENT_OVERRIDES) and a tag that no
    override can reach may stand (UNOVERRIDABLE)."""
    hints = lintian_hints(package.changes)
    for path, hint in hints:
        if hint.get("override") is not None:
            print("lintian: %s: %s %s overridden: %s" % (
                path, hint.get("tag"), hint.get("note") or "",
                hint["override"].get("justification")))
    complaints = lintian_complaints(hints)
    if complaints:
        fail("lintian -EIL +pedantic reports:\n" + "\n".join(complaints))


def test_overrides_give_reasons(package):
    """Every lintian override in debian/ has a comment directly above it that says why."""
    tree = package.tree
    found = []
    for folder, _subfolders, names in os.walk(os.path.join(tree, "debian")):
        found += [os.path.join(folder, n) for n in names
                  if n == "lintian-overrides" or n.endswith(".lintian-overrides")]
    for path in found:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines):
            if line.strip() and not line.startswith("#") and (
                    number == 0 or not lines[number - 1].startswith("#")):
                fail("%s:%d overrides %r without a reason on the line above"
                     % (os.path.relpath(path, tree), number + 1, line))


def test_binary(root):
    """The installed program is stripped and has no RUNPATH: it needs no search path of its
    own, and one would make the loader look in the wrong folders."""
    program = os.path.join(root, "usr/bin/licht")
    described = run(["file", "-b", program])
    if "ELF" not in described or ", stripped" not in described:
        fail("/usr/bin/licht is not a stripped ELF program: " + described.strip())
    dynamic = run(["readelf", "-d", "-W", program])
    paths = [line for line in dynamic.splitlines() if "(RUNPATH)" in line or "(RPATH)" in line]
    if paths:
        fail("/usr/bin/licht carries a search path:\n" + "\n".join(paths))


def test_recommends(package):
    recommends = run(["dpkg-deb", "-f", package.deb, "Recommends"]).strip()
    names = [r.strip().split(" ")[0] for r in recommends.split(",") if r.strip()]
    # Qt's Wayland plugin: without it the program runs through XWayland on a Wayland desktop.
    if "qt6-wayland" not in names:
        fail("Recommends lacks qt6-wayland: %r" % recommends)


def gunzip_reproducible(root, name):
    """The contents of the packaged gzip file /name, which must hold neither its file name
    nor a time, so that the same source always gives the same package."""
    path = os.path.join(root, name)
    if not os.path.isfile(path):
        fail("package lacks /" + name)
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\x1f\x8b":
        fail("/%s is not gzip-compressed" % name)
    flags, mtime = data[3], int.from_bytes(data[4:8], "little")
    if flags & 0x08 or mtime != 0:
        fail("/%s keeps a file name or time in its gzip header" % name)
    return gzip.decompress(data)


@pytest.mark.parametrize("page", MANUAL_PAGES)
def test_manual_page(root, page):
    if os.path.exists(os.path.join(root, page[:-len(".gz")])):
        fail("package holds /%s uncompressed as well" % page[:-len(".gz")])
    source = gunzip_reproducible(root, page)
    rendered = subprocess.run(["groff", "-man", "-ww", "-Tutf8"], input=source,
                              capture_output=True, timeout=60, preexec_fn=xs.child_setup)
    if rendered.returncode != 0 or rendered.stderr:
        fail("groff on /%s (status %d):\n%s" % (page, rendered.returncode,
                                                  rendered.stderr.decode(errors="replace")))
    # The NAME line is what whatis and apropos show.
    if "licht - " not in rendered.stdout.decode("utf-8"):
        fail("/%s renders without its NAME line" % page)


def expat_terms(licence):
    start = licence.index("Permission is hereby granted")
    return [line.strip() for line in licence[start:].strip().splitlines()]


def test_documents(root, package, project_version):
    deb = package.deb
    copyright_path = os.path.join(root, DOC_DIR, "copyright")
    if not os.path.isfile(copyright_path):
        fail("package lacks /%s/copyright" % DOC_DIR)
    with open(copyright_path, encoding="utf-8") as f:
        text = f.read()
    first = text.splitlines()[0]
    if first != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        fail("copyright is not in the machine-readable format: %r" % first)
    paragraphs = text.split("\n\n")
    files = [p for p in paragraphs if p.startswith("Files: *\n")]
    if len(files) != 1 or "\nLicense: Expat\n" not in files[0]:
        fail("copyright has no 'Files: *' paragraph under the Expat licence:\n" + text)
    with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
    if "\nCopyright: %s\n" % holder not in files[0]:
        fail("copyright does not name %r as LICENSE does:\n%s" % (holder, files[0]))
    body = files[0].split("\nLicense: Expat\n", 1)[1]
    shipped = ["" if line.strip() == "." else line.strip() for line in body.splitlines()]
    if shipped != expat_terms(licence):
        fail("the licence text in copyright differs from LICENSE")

    changelog = gunzip_reproducible(root, DOC_DIR + "/changelog.gz").decode("utf-8")
    head = changelog.splitlines()[0]
    packaged = run(["dpkg-deb", "-f", deb, "Version"]).strip()
    if packaged != project_version:
        fail("the package is at version %s, the project at %s" % (packaged, project_version))
    if not head.startswith("licht (%s) " % project_version):
        fail("changelog starts with %r, not the package's version %s" % (head,
                                                                         project_version))


def test_entry_and_appstream_strictly(root):
    entry = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True,
                            timeout=60, preexec_fn=xs.child_setup)
    if result.returncode != 0 or (result.stdout + result.stderr).strip():
        fail("desktop-file-validate remarks:\n" + result.stdout + result.stderr)
    keys = desktop_entry(root)
    for key in ("Name", "GenericName", "Comment", "Keywords"):
        if not keys.get(key) or not keys.get(key + "[de]"):
            fail("desktop entry lacks %s in English or German" % key)
    if keys.get("StartupNotify") != "true":
        fail("desktop entry has StartupNotify=%r" % keys.get("StartupNotify"))

    metainfo = os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)
    result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                            capture_output=True, text=True, timeout=60,
                            preexec_fn=xs.child_setup)
    output = result.stdout + result.stderr
    complaints = [line for line in output.splitlines() if line[:2] in ("E:", "W:")]
    if result.returncode != 0 or complaints:
        fail("appstreamcli validate --pedantic:\n" + output)
    notes = [line for line in output.splitlines() if line[:2] in ("I:", "P:")]
    if notes:
        print("appstream notes:\n" + "\n".join(notes))


# ---- what the upstream build and the Debian build each bring ------------------------------

# A packager's entries on top of the changelog. The version reaches the build only through dpkg-parsechangelog, which dpkg's and
# debhelper's tools all read it with, and, where upstream would read debian/ itself, through
# the upstream configure; compiling and installing never read it. So an entry that parses and
# lets debian/rules configure the upstream build builds the package as the release's does,
# without three more package builds.
@dataclass
class Entry:
    name: str  # what the packager does
    header: str  # the entry's first line
    builds: bool  # whether the package builds with it


CHANGELOG_ENTRIES = (
    Entry("a Debian revision", "licht (1.0.0-1) unstable; urgency=medium", True),
    Entry("a non-maintainer upload", "licht (1.0.0+nmu1) unstable; urgency=medium", True),
    Entry("a binary rebuild", "licht (1.0.0+b1) unstable; urgency=low, binary-only=yes", True),
    Entry("another upstream version", "licht (1.0.1-1) unstable; urgency=medium", False),
)


@pytest.mark.parametrize("entry", h.params(CHANGELOG_ENTRIES))
def test_changelog_entry(entry, source_dir, scratch):
    """A packager's entry, added to a copy's changelog, configures through debian/rules (the
    upstream part of its version must be the project's); with nocheck, without tests."""
    tree = os.path.join(scratch, "entry", entry.name.replace(" ", "-"))
    copy_tree(source_dir, tree)
    changelog = os.path.join(tree, "debian/changelog")
    with open(changelog, encoding="utf-8") as f:
        before = f.read()
    with open(changelog, "w", encoding="utf-8") as f:
        f.write(entry.header + "\n\n  * Rebuilt.\n\n"
                " -- Packager <packager@example.org>  Wed, 16 Dec 2026 12:00:00 +0000\n\n"
                + before)
    version = re.match(r"licht \(([^)]+)\)", entry.header).group(1)
    parsed = run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"]).strip()
    if parsed != version:
        fail("%s: dpkg-parsechangelog reads %r, not %r" % (entry.name, parsed, version))
    environment = dict(os.environ, DEB_BUILD_OPTIONS="nocheck")
    result = subprocess.run(["debian/rules", "override_dh_auto_configure"], cwd=tree,
                            env=environment, capture_output=True, text=True, timeout=600,
                            preexec_fn=xs.child_setup)
    output = result.stdout + result.stderr
    if entry.builds and result.returncode != 0:
        fail("%s (%s) does not configure:\n%s" % (entry.name, version, output))
    if not entry.builds and (result.returncode == 0 or "1.0.1" not in output):
        fail("%s (%s) configured, or failed without naming it:\n%s"
             % (entry.name, version, output))
    if entry.builds:
        caches = [os.path.join(tree, d, "CMakeCache.txt") for d in os.listdir(tree)
                  if d.startswith("obj-")]
        with open(caches[0], encoding="utf-8") as f:
            if "LICHT_BUILD_TESTS:BOOL=OFF" not in f.read():
                fail("%s: with nocheck the tests are still configured" % entry.name)
    shutil.rmtree(tree, ignore_errors=True)


def test_install_holds_no_debian_file(package):
    """What `cmake --install` put into the package (its install manifest) holds no file of
    debian/, under whatever name: Debian's files come from debhelper."""
    tree = package.tree
    debian = os.path.join(tree, "debian")
    theirs = set()
    for name in ("copyright", "changelog", "control", "rules"):
        with open(os.path.join(debian, name), "rb") as f:
            theirs.add(f.read())
    manifests = [os.path.join(tree, d, "install_manifest.txt") for d in os.listdir(tree)
                 if d.startswith("obj-")]
    if len(manifests) != 1 or not os.path.isfile(manifests[0]):
        fail("the package build left no install manifest: %s" % manifests)
    with open(manifests[0], encoding="utf-8") as f:
        installed = f.read().split()
    if not installed:
        fail("the install manifest is empty")
    # The manifest names each file where it is installed; the package build staged them in
    # debian/licht.
    for path in installed:
        with open(os.path.join(debian, "licht", path.lstrip("/")), "rb") as f:
            data = f.read()
        if data[:2] == b"\x1f\x8b":
            data = gzip.decompress(data)
        if data in theirs:
            fail("cmake --install installs a file of debian/ as %s" % path)


def test_unit_tests_ran(package):
    """The package build ran every unit test (ctest -LE e2e) and none of the others; with
    nocheck, debian/rules runs none."""
    tree, log = package.tree, package.log
    builds = [os.path.join(tree, d) for d in os.listdir(tree) if d.startswith("obj-")]

    def names(*selection):
        listed = run(["ctest", "--test-dir", builds[0], "-N", *selection])
        return set(re.findall(r"Test +#\d+: (\S+)", listed))

    units, others = names("-LE", "e2e"), names("-L", "e2e")
    with open(log, errors="replace") as f:
        text = f.read()
    ran = set(re.findall(r"Test +#\d+: (\S+) \.*\s+\S", text))
    passed = set(re.findall(r"Test +#\d+: (\S+) \.*\s+Passed", text))
    if not units or units - passed:
        fail("the package build did not pass the unit tests %s" % sorted(units - passed))
    if ran & others:
        fail("the package build ran the tests that need displays: %s" % sorted(ran & others))
    environment = dict(os.environ, DEB_BUILD_OPTIONS="nocheck")
    result = subprocess.run(["debian/rules", "override_dh_auto_test"], cwd=tree,
                            env=environment, capture_output=True, text=True, timeout=600,
                            preexec_fn=xs.child_setup)
    output = result.stdout + result.stderr
    if result.returncode != 0 or re.search(r"Test +#|tests passed|ctest", output):
        fail("with nocheck, debian/rules still tests (%d):\n%s" % (result.returncode, output))


# ---- the program on a display of its own -------------------------------------------------

def jpeg_pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True, timeout=60).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def mean_difference(a, b):
    if len(a) != len(b):
        return float("inf")
    return sum(abs(p - q) for pa, pb in zip(a, b) for p, q in zip(pa, pb)) / (3 * len(a))


class Licht:
    """The unpacked program, started in a folder on the test's X server."""

    def __init__(self, server, root, cwd, log):
        self.server = server
        self.program = xs.Program(server, os.path.join(root, "usr/bin/licht"), cwd, log=log)

    def __enter__(self):
        self.program.start()
        return self

    def __exit__(self, kind, _value, _traceback):
        if kind is not None:
            output = self.program.stderr()
            if output.strip():
                sys.stderr.write("--- program output ---\n" + output + "----------------------\n")
        self.program.stop()

    def main_window(self):
        window = self.program.window(expected.TITLE, timeout=WAIT)
        titled = [w for title, w in self.server.top_levels(self.program.proc.pid)
                  if title == expected.TITLE]
        if len(titled) != 1:
            fail("%d windows titled %s" % (len(titled), expected.TITLE))
        if self.server.size(window) != WINDOW_SIZE:
            fail("window is %dx%d" % self.server.size(window))
        self.origin = self.server.origin(window)
        return window

    def click(self, x, y):
        xs.Input(self.server).click(self.origin[0] + x, self.origin[1] + y)

    def pixels(self, x, y, width, height):
        """RGB tuples of a client-area rectangle, row by row, as the screen shows them."""
        return self.server.grab(self.origin[0] + x, self.origin[1] + y, width, height).pixels()

    def error_box(self):
        # Titled with the program's file name.
        return "licht" in self.program.titles()


def test_switch_on_shows_yellow_lake(x_server, root, scratch):
    """Started from the folder the desktop entry names (unpacked), the program shows the
    yellow lake at Einschalten, without an error box."""
    cwd = os.path.join(root, desktop_entry(root)["Path"].lstrip("/"))
    with Licht(x_server, root, cwd, os.path.join(scratch, "licht.log")) as licht:
        licht.main_window()
        licht.click(*BUTTON_ON_CENTRE)

        def yellow():
            if licht.error_box():
                fail("an error box came up: the pictures were not found from " + cwd)
            if not licht.program.alive():
                fail("the program ended with status %d" % licht.program.proc.returncode)
            return licht.pixels(*PROBE, 1, 1)[0] == YELLOW

        xs.wait_until("the window to turn yellow", yellow, timeout=WAIT)
        lake = jpeg_pixels(os.path.join(cwd, "Bilder/See_gelb.jpg"))
        other = jpeg_pixels(os.path.join(cwd, "Bilder/See_blau.jpg"))
        shown = xs.wait_until(
            "the yellow lake in the picture area",
            lambda: (lambda p: p if mean_difference(p, lake) < 3 else None)(
                licht.pixels(*PICTURE_AREA)), timeout=WAIT)
        # The picture is loaded and shown, so the load is over: no error box, now or later.
        if licht.error_box():
            fail("an error box came up")
        if mean_difference(shown, other) < 10:
            fail("the blue and the yellow lake look alike; the picture check proves nothing")


def test_switch_on_without_pictures_shows_error_box(x_server, root, scratch):
    """Started from a folder without pictures, the same click brings up the error box: the
    check above can see one."""
    empty = os.path.join(scratch, "empty")
    os.mkdir(empty)
    with Licht(x_server, root, empty, os.path.join(scratch, "licht.log")) as licht:
        licht.main_window()
        licht.click(*BUTTON_ON_CENTRE)
        xs.wait_until("the error box titled licht", licht.error_box, timeout=WAIT)
