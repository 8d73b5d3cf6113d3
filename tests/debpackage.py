"""Building the Debian package from a copy of the project's files, as a distribution's builder
does: shared by the package test, the reproducibility test and the autopkgtest.

One build serves them all in a test run: `debpackage.py FOLDER` builds the package (source
and binary) into FOLDER, unless FOLDER already holds the build of the very same files, and
prints the path of the .deb. CTest runs it first (tst_package_build), the package test and
the autopkgtest take what it built, and the reproducibility test builds once more, with
everything varied, to compare."""

import glob
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "e2e"), os.path.join(HERE, "support")]
import xsession as xs  # noqa: E402

SOURCE_DIR = os.path.dirname(HERE)


def fail(message):
    raise AssertionError(message)


def run(args, **kwargs):
    # Gone with the test, should CTest's timeout kill it.
    result = subprocess.run(args, capture_output=True, text=True, timeout=300,
                            preexec_fn=xs.child_setup, **kwargs)
    if result.returncode != 0:
        fail("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout,
                                         result.stderr))
    return result.stdout


# ---- the package -------------------------------------------------------------------------

def project_files(source):
    """The files of the project as a fresh clone has them, with the changes not yet
    committed: what git tracks or would track. Outside a git checkout, all files but build
    folders."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True,
                                timeout=60).stdout.decode()
        # A file deleted but not yet committed is listed and gone.
        return [f for f in listed.split("\0") if f and os.path.lexists(os.path.join(source, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, subfolders, names in os.walk(source):
            relative = os.path.relpath(folder, source)
            subfolders[:] = [d for d in subfolders if d not in (".git", "__pycache__") and not (
                relative == "." and d.startswith(("build", "out")))]
            files += [os.path.normpath(os.path.join(relative, n)) for n in names]
        return files


def copy_tree(source, destination, keep_times=True):
    """Copies the project's files into `destination`; without keep_times they carry the
    time of the copy."""
    for name in project_files(source):
        origin, target = os.path.join(source, name), os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(origin):
            os.symlink(os.readlink(origin), target)
        elif keep_times:
            shutil.copy2(origin, target)
        else:
            shutil.copy(origin, target)


def build_package(source, folder, options=("-us", "-uc"), env=None, umask=0o022,
                  keep_times=True):
    """Builds the packages with dpkg-buildpackage in a copy of the tree at folder/licht,
    under `umask` and with `env` added to the environment. dpkg-buildpackage leaves them in
    `folder`; returns the paths of the .deb and the .changes."""
    tree = os.path.join(folder, "licht")
    copy_tree(source, tree, keep_times)
    environment = dict(os.environ)
    # Only the program: the test suite is this script's business, not the package build's.
    environment["DEB_BUILD_OPTIONS"] = "nocheck parallel=2"
    environment.update(env or {})
    log = os.path.join(folder, "build.log")

    def child():
        xs.child_setup()
        os.umask(umask)

    with open(log, "w") as output:
        status = subprocess.run(["dpkg-buildpackage", *options], cwd=tree, env=environment,
                                stdout=output, stderr=subprocess.STDOUT, timeout=1200,
                                preexec_fn=child).returncode
    if status != 0:
        with open(log, errors="replace") as output:
            fail("dpkg-buildpackage %s failed (%d):\n%s"
                 % (" ".join(options), status, "".join(output.readlines()[-60:])))
    version = run(["dpkg-parsechangelog", "-l", os.path.join(tree, "debian/changelog"),
                   "-S", "Version"]).strip()
    arch = run(["dpkg", "--print-architecture"]).strip()
    deb = os.path.join(folder, "licht_%s_%s.deb" % (version, arch))
    changes = os.path.join(folder, "licht_%s_%s.changes" % (version, arch))
    for made in (deb, changes):
        if not os.path.isfile(made):
            fail("dpkg-buildpackage made no %s; %s holds %s"
                 % (os.path.basename(made), folder, sorted(os.listdir(folder))))
    return deb, changes


# ---- the one build of a test run ----------------------------------------------------------

# How the shared build is made: as a distribution's builder makes it, with the unit tests
# compiled and run; the reproducibility test's second build varies every other part.
SHARED_BUILD = {"umask": 0o022, "keep_times": True,
                "env": {"DEB_BUILD_OPTIONS": "parallel=2", "LC_ALL": "C.UTF-8",
                        "LANG": "C.UTF-8", "LANGUAGE": "", "TZ": "Etc/GMT+12"}}
STAMP = "source.sha256"  # names the files a build was made of


def files_digest(source):
    """One digest of the project's files (names, contents, modes, links) as the build copies
    them."""
    digest = hashlib.sha256()
    for name in sorted(project_files(source)):
        path = os.path.join(source, name)
        digest.update(name.encode() + b"\0")
        if os.path.islink(path):
            digest.update(b"link:" + os.readlink(path).encode())
        else:
            digest.update(b"%o\0" % (os.stat(path).st_mode & 0o777))
            with open(path, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
    return digest.hexdigest()


def built(folder):
    """The .deb and .changes that the shared build left in `folder`."""
    debs = glob.glob(os.path.join(folder, "licht_*.deb"))
    changes = glob.glob(os.path.join(folder, "licht_*.changes"))
    if len(debs) != 1 or len(changes) != 1:
        fail("no package in %s: tst_package_build makes it (ctest runs it first)" % folder)
    return debs[0], changes[0]


def shared_build(folder, source=SOURCE_DIR):
    """The package built from `source` into `folder`: built now, or found there where the
    same files were built before."""
    digest = files_digest(source)
    stamp = os.path.join(folder, STAMP)
    if os.path.isfile(stamp):
        with open(stamp) as f:
            if f.read().strip() == digest:
                return built(folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    made = build_package(source, folder, **SHARED_BUILD)
    with open(stamp, "w") as f:
        f.write(digest + "\n")
    return made


if __name__ == "__main__":
    # debpackage.py FOLDER: the shared build; prints the path of the .deb. A program of its
    # own, not a pytest script (tools/setup.sh calls it too), so it tells CTest itself that
    # it was skipped (77), or failed where the whole suite must run (LICHT_REQUIRE_TOOLS=1).
    missing = [tool for tool in ("dpkg-buildpackage", "dh") if not shutil.which(tool)]
    if missing:
        print("tst_package_build: missing %s (tools/setup.sh test installs them)"
              % ", ".join(missing), flush=True)
        sys.exit(1 if os.environ.get("LICHT_REQUIRE_TOOLS") == "1" else 77)
    try:
        print(shared_build(os.path.abspath(sys.argv[1]))[0])
    except AssertionError as error:
        print("FAIL:", error, file=sys.stderr)
        sys.exit(1)
