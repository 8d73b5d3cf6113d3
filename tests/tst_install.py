#!/usr/bin/env python3
"""A plain upstream build, as whoever follows CONTRIBUTING.md builds the project, without a
distribution's flags, and what its install puts where:

- the Release build hardens itself where the flags given do not: its programs have full
  RELRO (a GNU_RELRO segment, and every symbol bound at start) and every source is compiled
  with _FORTIFY_SOURCE; a level given in the flags is kept, and sanitizer builds and
  -DLICHT_HARDENING=OFF get none. The Debian package cannot show this, as dpkg-buildflags
  brings all of it itself;
- `cmake --install` with a prefix, or with DESTDIR as packagers use it, puts each file
  where CONTRIBUTING.md says, the licence included, with a menu entry that names the prefix,
  readable by all whatever the installer's umask, and nothing else.

    python3 -m pytest tests/tst_install.py [-k NAME]

It configures and builds the project in a temporary folder of its own (half a minute or
so), with the generator, compiler and Qt of the build under test where CMake hands them
over (LICHT_CMAKE_GENERATOR, LICHT_CXX_COMPILER, LICHT_QT6_DIR). Skipped (77 for CTest)
without cmake, the generator's build tool or readelf.
"""

import gzip
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
import harness as h  # noqa: E402

SOURCE_DIR = os.path.dirname(HERE)
GENERATOR = os.environ.get("LICHT_CMAKE_GENERATOR") or (
    "Ninja" if shutil.which("ninja") else "Unix Makefiles")
BUILD_TOOL = "ninja" if GENERATOR.startswith("Ninja") else "make"
APP_ID = "io.github.licht_lamp.Licht"

# What a plain install puts below its prefix, and the mode each file must have.
INSTALLED = dict(
    [("bin/licht", 0o755),
     ("share/applications/%s.desktop" % APP_ID, 0o644),
     ("share/metainfo/%s.metainfo.xml" % APP_ID, 0o644),
     ("share/man/man1/licht.1.gz", 0o644),
     ("share/man/de/man1/licht.1.gz", 0o644),
     ("share/doc/licht/LICENSE", 0o644)]
    + [("share/licht/Bilder/%s" % name, 0o644)
       for name in ("See_gelb.jpg", "See_blau.jpg", "See_rot.jpg")]
    + [("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID), 0o644)
       for size in (256, 128, 64, 48, 32, 16)])
# Installed files that are the source's own bytes, and those it holds gzipped.
COPIES = {"share/doc/licht/LICENSE": "LICENSE",
          "share/licht/Bilder/See_gelb.jpg": "Bilder/See_gelb.jpg",
          "share/licht/Bilder/See_blau.jpg": "Bilder/See_blau.jpg",
          "share/licht/Bilder/See_rot.jpg": "Bilder/See_rot.jpg",
          "share/metainfo/%s.metainfo.xml" % APP_ID: "desktop/%s.metainfo.xml" % APP_ID}
GZIPPED = {"share/man/man1/licht.1.gz": "desktop/man/licht.1",
           "share/man/de/man1/licht.1.gz": "desktop/man/de/licht.1"}


def plain_env(**more):
    """The environment of a plain build: none of the flags a distribution's build exports
    (CMake takes CXXFLAGS and LDFLAGS from there), no DESTDIR, no CMake settings, no outer
    make's flags."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "DESTDIR", "MAKEFLAGS",
                          "MFLAGS", "MAKELEVEL", "CC", "CXX")
           and not (key.startswith("CMAKE_") and key != "CMAKE_BUILD_PARALLEL_LEVEL")}
    env.update(more)
    return env


def run(command, env=None, umask=None, timeout=900):
    def setup():
        h.child_setup()
        if umask is not None:
            os.umask(umask)
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                            env=env or plain_env(), preexec_fn=setup)
    if result.returncode != 0:
        raise h.Failure("%s failed (%d):\n%s%s" % (shlex.join(command), result.returncode,
                                                   result.stdout[-4000:], result.stderr[-4000:]))
    return result.stdout


def configure(build, options=(), env=None):
    command = ["cmake", "-S", SOURCE_DIR, "-B", build, "-G", GENERATOR,
               "-DCMAKE_BUILD_TYPE=Release", "-DLICHT_BUILD_TESTS=OFF",
               "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
    if os.environ.get("LICHT_CXX_COMPILER"):
        command.append("-DCMAKE_CXX_COMPILER=" + os.environ["LICHT_CXX_COMPILER"])
    if os.environ.get("LICHT_QT6_DIR"):
        command.append("-DQt6_DIR=" + os.environ["LICHT_QT6_DIR"])
    run(command + list(options), env=env)


# --- what the compiler and the linker made of it ----------------------------------------
def fortify_levels(build):
    """For each source the build compiles, the value of _FORTIFY_SOURCE its compile command
    leaves defined (None where it is not), as the compiler itself says: the command's own
    flags, in their order, on an empty translation unit."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    if not entries:
        raise h.Failure("compile_commands.json lists no sources")

    def level(entry):
        words = entry.get("arguments") or shlex.split(entry["command"])
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        kept, skip = [], False
        for word in words:
            if skip:
                skip = False
            elif word in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
            elif word in ("-c", "-MD", "-MMD") or \
                    os.path.normpath(os.path.join(entry["directory"], word)) == source:
                pass
            else:
                kept.append(word)
        result = subprocess.run(kept + ["-dM", "-E", "-x", "c++", os.devnull],
                                capture_output=True, text=True, cwd=entry["directory"],
                                timeout=120)
        if result.returncode != 0:
            raise h.Failure("the compile command of %s fails on an empty unit: %s"
                            % (entry["file"], result.stderr.strip()))
        found = re.search(r"^#define _FORTIFY_SOURCE\s+(\S+)", result.stdout, re.MULTILINE)
        return os.path.relpath(entry["file"], SOURCE_DIR), \
            int(found.group(1)) if found else None

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return dict(pool.map(level, entries))


def built_program(build, name):
    """Where the build put the program of that name."""
    for folder, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if not d.endswith((".dir", "_autogen"))]
        if name in files:
            return os.path.join(folder, name)
    raise h.Failure("the build made no %s" % name)


def readelf(option, path):
    return run(["readelf", option, path])


def has_relro_segment(path):
    """Whether the program headers hold a GNU_RELRO segment."""
    return any(line.split()[:1] == ["GNU_RELRO"] for line in readelf("-lW", path).splitlines())


def dynamic_entries(path):
    """The dynamic section as (tag, value) pairs: `0x... (TAG)   value`."""
    entries = []
    for line in readelf("-dW", path).splitlines():
        found = re.match(r"\s*0x[0-9a-fA-F]+\s+\((\w+)\)\s*(.*)$", line)
        if found:
            entries.append((found.group(1), found.group(2)))
    return entries


def binds_now(path):
    """Whether the loader resolves every symbol at start: DF_BIND_NOW in FLAGS, or DF_1_NOW
    in FLAGS_1."""
    for tag, value in dynamic_entries(path):
        words = re.findall(r"[A-Z_0-9]+", value)
        if (tag == "FLAGS" and "BIND_NOW" in words) or (tag == "FLAGS_1" and "NOW" in words):
            return True
    return False


# --- the builds ------------------------------------------------------------------------
@pytest.fixture(scope="module", autouse=True)
def tools(need_tools):
    need_tools("install", ("cmake", BUILD_TOOL, "readelf"))


@pytest.fixture(scope="module")
def plain_build(scratch):
    """The project configured and built as CONTRIBUTING.md says, tests left out."""
    build = os.path.join(scratch, "build")
    configure(build)
    run(["cmake", "--build", build])
    return build


@dataclass
class Hardening:
    name: str
    env: dict = field(default_factory=dict)  # flags given from outside
    options: tuple = ()
    fortify: object = 2  # the level every source must have, None for none
    target: str = ""  # a target to build and check for full RELRO; "" checks configure only

    def check(self, scratch, plain_build):
        if not self.env and not self.options:
            build = plain_build
        else:
            build = os.path.join(scratch, re.sub(r"\W+", "-", self.name))
            env = plain_env(**self.env)
            configure(build, self.options, env=env)
            if self.target:
                run(["cmake", "--build", build, "--target", self.target], env=env)
        problems = []
        wrong = {source: level for source, level in fortify_levels(build).items()
                 if level != self.fortify}
        if wrong:
            problems.append("_FORTIFY_SOURCE should be %s, but is %s" % (
                self.fortify, ", ".join("%s in %s" % (level, source)
                                        for source, level in sorted(wrong.items()))))
        if self.target or build == plain_build:
            program = built_program(build, self.target or "licht")
            if not has_relro_segment(program):
                problems.append("%s has no GNU_RELRO segment" % program)
            if not binds_now(program):
                problems.append("%s is not bound at start (no BIND_NOW): RELRO is partial"
                                % program)
        return problems


HARDENING = [
    Hardening("a plain Release build: full RELRO and _FORTIFY_SOURCE=2", target="licht"),
    # What dpkg-buildflags gives on some releases: RELRO without binding now. The binding
    # is still added.
    Hardening("-z relro given in LDFLAGS: the program is still bound at start",
              env={"LDFLAGS": "-Wl,-z,relro"}, target="licht_iconrows"),
    Hardening("a _FORTIFY_SOURCE level given in CXXFLAGS is kept",
              env={"CXXFLAGS": "-O2 -D_FORTIFY_SOURCE=3"}, fortify=3),
    Hardening("a sanitizer build gets no _FORTIFY_SOURCE",
              env={"CXXFLAGS": "-fsanitize=address"}, fortify=None),
    Hardening("-DLICHT_HARDENING=OFF gets no _FORTIFY_SOURCE",
              options=("-DLICHT_HARDENING=OFF",), fortify=None),
]


@pytest.mark.parametrize("row", h.params(HARDENING))
def test_hardening(row, scratch, plain_build):
    problems = row.check(scratch, plain_build)
    assert not problems, "\n".join(problems)


# --- the install -----------------------------------------------------------------------
@dataclass
class Install:
    name: str
    prefix: str  # an absolute path, or one below the scratch folder where it starts with @
    destdir: bool = False
    options: tuple = ()
    umask: int = 0o022
    leave_out: tuple = ()  # files of INSTALLED that this install must not put there
    xfail: str = ""

    def check(self, scratch, build):
        root = tempfile.mkdtemp(prefix="root-", dir=scratch)
        prefix = root + self.prefix[1:] if self.prefix.startswith("@") else self.prefix
        # Each row states its own options; the rest are the project's defaults.
        run(["cmake", "-ULICHT_INSTALL_LICENSE", *self.options, build])
        env = plain_env(DESTDIR=root) if self.destdir else None
        run(["cmake", "--install", build, "--prefix", prefix], env=env, umask=self.umask)
        where = root + prefix if self.destdir else prefix

        problems = []
        found = {}
        for folder, dirs, files in os.walk(root):
            for name in dirs:
                path = os.path.join(folder, name)
                mode = stat.S_IMODE(os.lstat(path).st_mode)
                if path.startswith(where + os.sep) and mode != 0o755:
                    problems.append("folder %s has mode %o, not 755" % (
                        os.path.relpath(path, root), mode))
            for name in files:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, where)] = stat.S_IMODE(os.lstat(path).st_mode)
        wanted = {path: mode for path, mode in INSTALLED.items() if path not in self.leave_out}
        for path in sorted(set(wanted) - set(found)):
            problems.append("missing: %s" % path)
        for path in sorted(set(found) - set(wanted)):
            problems.append("not meant to be installed: %s" % path)
        for path in sorted(set(found) & set(wanted)):
            if found[path] != wanted[path]:
                problems.append("%s has mode %o, not %o" % (path, found[path], wanted[path]))
        for path, source in COPIES.items():
            if path in found and not same_bytes(os.path.join(where, path), source):
                problems.append("%s is not the source's %s" % (path, source))
        for path, source in GZIPPED.items():
            if path in found:
                with gzip.open(os.path.join(where, path), "rb") as f:
                    if f.read() != source_bytes(source):
                        problems.append("%s does not unpack to %s" % (path, source))
        program = os.path.join(where, "bin/licht")
        if "bin/licht" in found:
            paths = [tag for tag, _ in dynamic_entries(program) if tag in ("RPATH", "RUNPATH")]
            if paths:
                problems.append("bin/licht has %s" % ", ".join(paths))
        entry = os.path.join(where, "share/applications/%s.desktop" % APP_ID)
        if os.path.exists(entry):
            # The entry names the files where they are used, not where DESTDIR stages them.
            keys = desktop_keys(entry)
            for key, value in (("Exec", prefix + "/bin/licht"),
                               ("Path", prefix + "/share/licht")):
                if keys.get(key) != value:
                    problems.append("the menu entry has %s=%s, not %s" % (
                        key, keys.get(key), value))
        return problems


def source_bytes(path):
    with open(os.path.join(SOURCE_DIR, path), "rb") as f:
        return f.read()


def same_bytes(installed, source):
    with open(installed, "rb") as f:
        return f.read() == source_bytes(source)


def desktop_keys(path):
    """The [Desktop Entry] group's keys without a locale."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys.setdefault(key.strip(), value.strip())
    return keys


INSTALLS = [
    Install("cmake --install --prefix: every file where it belongs, the licence included",
            "@/opt/licht"),
    Install("DESTDIR, as packagers stage it: the entry names the prefix, not the staging "
            "folder", "/usr/local", destdir=True),
    Install("under umask 077: every file and folder readable by all", "@/usr/local",
            umask=0o077,
            xfail="CMake makes the folders it creates with the installer's umask applied, "
                  "CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS notwithstanding: they are 700"),
    Install("-DLICHT_INSTALL_LICENSE=OFF leaves the licence out", "@/usr",
            options=("-DLICHT_INSTALL_LICENSE=OFF",), leave_out=("share/doc/licht/LICENSE",)),
]


@pytest.mark.parametrize("row", h.params(INSTALLS))
def test_install(row, scratch, plain_build):
    problems = row.check(scratch, plain_build)
    assert not problems, "\n".join(problems)
