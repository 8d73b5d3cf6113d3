#!/usr/bin/python3
"""Runs Licht's benchmarks and prints one table, also written to bench/RESULTS.md.

Every figure is held against a reference measured in the same run, with the two sides'
runs interleaved and medians taken, because the machine is shared and noisy:

  start-up   exec until the window is mapped on an X server (MapNotify), licht vs. a
             bare Qt window (bench/reference); resident memory one second later
  idle       CPU ticks and voluntary context switches over 10 s without input, after
             start-up and after a burst of clicks
  refresh    REFRESH plus its repaint vs. a bare libjpeg-turbo read and decode
  decoder    licht::loadPicture vs. a bare libjpeg-turbo read and decode, 4000 x 3000
  soak       resident memory and file descriptors over 10,000 refreshes and 1,000
             failed loads

Usage: bench/run_bench.py --build BUILD_DIR [--rounds N]
Needs Xvfb, xdotool and python3-xlib (tools/setup.sh bench installs them).
"""

import argparse
import datetime
import json
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

TITLE = "Licht"
SCREEN = "1600x1200x24"
SETTLE_S = 1.0  # after the map or the last click, before anything is sampled
IDLE_S = 10.0
CLICK_PAIRS = 10
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# Client coordinates of the buttons' centres (75 x 25 each).
EINSCHALTEN = (48 + 37, 128 + 12)
AUSSCHALTEN = (48 + 37, 160 + 12)
# The reference's one button, where Einschalten is, clicked left and right of its centre in
# turn: "mousemove --sync" waits for the pointer to move, so no two moves may share a spot.
REFERENCE_BUTTON = [(48 + 27, 128 + 12), (48 + 47, 128 + 12)]


STARTED = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - STARTED:5.0f} s] {text}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------- /proc readings


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; fields[0] here is field 3.
    return int(fields[11]) + int(fields[12])


def voluntary_switches(status_path):
    with open(status_path) as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def idle_sample(pid):
    """CPU ticks of the whole process, voluntary switches of the main thread and of all."""
    threads = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            threads += voluntary_switches(f"/proc/{pid}/task/{task}/status")
        except FileNotFoundError:
            pass
    return {
        "ticks": cpu_ticks(pid),
        "vcs": voluntary_switches(f"/proc/{pid}/status"),
        "vcs_threads": threads,
    }


def difference(before, after):
    return {key: after[key] - before[key] for key in before}


# ---------------------------------------------------------------- X server


class XServer:
    """An Xvfb of our own, with no window manager: a client's window is a child of the
    root, so its MapNotify reaches a root that selects SubstructureNotify."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        ready, _, _ = select.select([read_end], [], [], 30)
        while ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
            if number.endswith(b"\n"):
                break
        os.close(read_end)
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.display = display.Display(self.name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.wm_name = self.display.intern_atom("WM_NAME")
        self.net_wm_pid = self.display.intern_atom("_NET_WM_PID")

    def close(self):
        self.display.close()
        self.process.terminate()
        self.process.wait()

    def drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def _property(self, window, atom):
        try:
            prop = window.get_full_property(atom, X.AnyPropertyType)
        except Exception:  # the window may be gone already
            return None
        return prop.value if prop else None

    def wait_for_map(self, pid, deadline):
        """Returns (monotonic time the MapNotify was read, window) for pid's titled window."""
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != X.MapNotify:
                    continue
                seen = time.perf_counter()
                window = event.window
                name = self._property(window, self.wm_name)
                owner = self._property(window, self.net_wm_pid)
                if isinstance(name, bytes):
                    name = name.decode("utf-8", "replace")
                if name == TITLE and owner is not None and int(owner[0]) == pid:
                    return seen, window
            remaining = deadline - time.perf_counter()
            if remaining <= 0:
                raise RuntimeError(f"no window titled {TITLE!r} mapped by {pid}")
            select.select([self.display.fileno()], [], [], remaining)

    def origin(self, window):
        position = window.translate_coords(self.root, 0, 0)
        return -position.x, -position.y

    def pixel(self, x, y):
        image = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        blue, green, red = image.data[0], image.data[1], image.data[2]
        return red, green, blue


class Program:
    def __init__(self, label, argv, cwd, env):
        self.label, self.argv, self.cwd, self.env = label, argv, cwd, env

    def start(self, xserver):
        xserver.drain()
        started = time.perf_counter()
        process = subprocess.Popen(self.argv, cwd=self.cwd, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped, window = xserver.wait_for_map(process.pid, started + 30)
        except Exception:
            stop(process)
            raise
        return process, mapped - started, window


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ---------------------------------------------------------------- measurements


def measure_startup(xserver, programs, rounds):
    """Interleaved start-ups: the order flips every round, the first round only warms up."""
    times = {p.label: [] for p in programs}
    memory = {p.label: [] for p in programs}
    for round_number in range(rounds + 1):
        order = programs if round_number % 2 == 0 else list(reversed(programs))
        for program in order:
            process, seconds, _ = program.start(xserver)
            time.sleep(1.0)
            kib = resident_kib(process.pid)
            stop(process)
            if round_number > 0:
                times[program.label].append(seconds)
                memory[program.label].append(kib)
        log(f"  start-up round {round_number}/{rounds}")
    return times, memory


def click_burst(xserver, origin, targets):
    command = ["xdotool"]
    for x, y in targets:
        command += ["mousemove", "--sync", str(origin[0] + x), str(origin[1] + y), "click", "1"]
    subprocess.run(command, env={**os.environ, "DISPLAY": xserver.name}, check=True, timeout=120)


def measure_idle(xserver, program, targets, expect_after_clicks=None):
    process, _, window = program.start(xserver)
    try:
        time.sleep(SETTLE_S)
        before = idle_sample(process.pid)
        time.sleep(IDLE_S)
        after_start = difference(before, idle_sample(process.pid))

        origin = xserver.origin(window)
        click_burst(xserver, origin, targets)
        time.sleep(SETTLE_S)
        clicks_landed = None
        if expect_after_clicks:
            clicks_landed = xserver.pixel(origin[0] + 5, origin[1] + 5) == expect_after_clicks
        before = idle_sample(process.pid)
        time.sleep(IDLE_S)
        after_clicks = difference(before, idle_sample(process.pid))
    finally:
        stop(process)
    return after_start, after_clicks, clicks_landed


def run_micro(build):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([os.path.join(build, "bench", "licht_bench_micro"),
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       cwd=build, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        report = json.load(open(out.name))
    medians = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            raise RuntimeError(f"{entry['name']}: {entry.get('error_message')}")
        if entry.get("aggregate_name") != "median":
            continue
        name = entry["run_name"].split("/min_time")[0]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
        medians[name] = {"cpu": entry["cpu_time"] * scale, "real": entry["real_time"] * scale,
                         "repetitions": entry["repetitions"]}
    return medians


def run_soak(build):
    result = subprocess.run([os.path.join(build, "bench", "licht_bench_soak")], cwd=build,
                            capture_output=True, text=True, timeout=900)
    lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError(f"soak gave no result (status {result.returncode}): "
                           f"{result.stderr[-2000:]}")
    return json.loads(lines[-1])


# ---------------------------------------------------------------- report


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"nproc {os.cpu_count()}, {model}, kernel {platform.release()}"


def fmt_ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def fmt_us(seconds):
    return f"{seconds * 1e6:.0f} µs"


def table(rows):
    header = ["Figure", "Licht", "Reference", "Ratio", "Goal", "Result"]
    cells = [header] + [[str(c) for c in row] for row in rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(header))]

    def line(row):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |"

    rule = "|" + "|".join("-" * (w + 2) for w in widths) + "|"
    return "\n".join([line(cells[0]), rule] + [line(r) for r in cells[1:]])


def verdict(ok):
    return "pass" if ok else "FAIL"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="build folder with licht and bench/")
    parser.add_argument("--rounds", type=int, default=20, help="start-ups per program")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "RESULTS.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing; tools/setup.sh bench installs it")
    if not os.path.isdir(os.path.join(build, "Bilder")):
        sys.exit(f"{build}/Bilder is missing; build the licht target first")

    runtime = tempfile.mkdtemp(prefix="licht-bench-")
    os.chmod(runtime, 0o700)
    xserver = XServer()
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "WAYLAND_")) and key != "DISPLAY"}
    env.update({"DISPLAY": xserver.name, "QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": runtime})
    # Both run from the build folder, where the build put Licht's Bilder/.
    licht = Program("licht", [os.path.join(build, "licht")], build, env)
    reference = Program("reference", [os.path.join(build, "bench", "licht_bench_reference")],
                        build, env)
    try:
        log(f"start-up and memory, {args.rounds} interleaved rounds on Xvfb {xserver.name}")
        times, memory = measure_startup(xserver, [licht, reference], args.rounds)
        log("idle, licht")
        licht_targets = [EINSCHALTEN, AUSSCHALTEN] * CLICK_PAIRS + [EINSCHALTEN]
        # After the last click the lamp is on and the window yellow.
        licht_idle = measure_idle(xserver, licht, licht_targets, (255, 255, 0))
        log("idle, reference")
        reference_idle = measure_idle(xserver, reference,
                                      REFERENCE_BUTTON * CLICK_PAIRS + [EINSCHALTEN])
    finally:
        xserver.close()
        shutil.rmtree(runtime, ignore_errors=True)
    log("refresh and decoder (Google Benchmark)")
    micro = run_micro(build)
    log("soak")
    soak = run_soak(build)

    rows = []
    start_l, start_r = statistics.median(times["licht"]), statistics.median(times["reference"])
    # The two start-ups of a round ran back to back, under the same load: the median of the
    # rounds' ratios is steadier than the ratio of the medians.
    start_ratio = statistics.median(l / r for l, r in zip(times["licht"], times["reference"]))
    rows.append(["Start-up, exec to MapNotify (median)", fmt_ms(start_l), fmt_ms(start_r),
                 f"{start_ratio:.2f}", "≤ 1.15", verdict(start_ratio <= 1.15)])
    mem_l, mem_r = statistics.median(memory["licht"]), statistics.median(memory["reference"])
    rows.append(["Resident memory 1 s after the map (median)", f"{mem_l / 1024:.1f} MiB",
                 f"{mem_r / 1024:.1f} MiB", f"{mem_l / mem_r:.2f}", "≤ 1.10",
                 verdict(mem_l / mem_r <= 1.10)])
    for index, phase in ((0, "after start-up"), (1, "after clicks")):
        lights, refs = licht_idle[index], reference_idle[index]
        rows.append([f"Idle {IDLE_S:.0f} s {phase}: CPU ticks", lights["ticks"], refs["ticks"],
                     "–", "0", verdict(lights["ticks"] == 0)])
        rows.append([f"Idle {IDLE_S:.0f} s {phase}: voluntary switches",
                     f"{lights['vcs']} ({lights['vcs_threads']} all threads)",
                     f"{refs['vcs']} ({refs['vcs_threads']} all threads)", "–", "≤ 5",
                     verdict(lights["vcs"] <= 5)])
    refresh_l, refresh_r = micro["refresh/licht"]["cpu"], micro["refresh/bare"]["cpu"]
    rows.append(["REFRESH + repaint vs. bare decode (CPU, median)", fmt_us(refresh_l),
                 fmt_us(refresh_r), f"{refresh_l / refresh_r:.2f}", "≤ 1.5",
                 verdict(refresh_l / refresh_r <= 1.5)])
    load_l, load_r = micro["load_large/licht"]["cpu"], micro["load_large/bare"]["cpu"]
    rows.append(["loadPicture 4000 x 3000 vs. bare decode (CPU, median)", fmt_ms(load_l),
                 fmt_ms(load_r), f"{load_l / load_r:.2f}", "≤ 1.10",
                 verdict(load_l / load_r <= 1.10)])
    soak_ok = not soak["error"]
    grow_refresh = soak["refresh_rss_kib_after_all"] - soak["refresh_rss_kib_after_100"]
    rows.append([f"Soak: RSS growth, {soak['refreshes']} refreshes after the first 100",
                 f"{grow_refresh:+d} KiB", f"{soak['refresh_rss_kib_after_100']} KiB at 100",
                 "–", "≤ 1024 KiB", verdict(soak_ok and grow_refresh <= 1024)])
    grow_failed = soak["failed_rss_kib_after_all"] - soak["failed_rss_kib_after_100"]
    rows.append([f"Soak: RSS growth, {soak['failed_loads']} failed loads after the first 100",
                 f"{grow_failed:+d} KiB", f"{soak['failed_rss_kib_after_100']} KiB at 100",
                 "–", "≤ 1024 KiB", verdict(soak_ok and grow_failed <= 1024)])
    rows.append(["Soak: open file descriptors, before → after",
                 f"{soak['fds_before']} → {soak['fds_after']}", "–", "–", "unchanged",
                 verdict(soak_ok and soak["fds_before"] == soak["fds_after"])])

    missed = sum(1 for row in rows if row[-1] != "pass")
    notes = [
        f"Start-up: {args.rounds} rounds after one warm-up round, the order of the two "
        "programs flipped every round; the ratio is the median of the rounds' ratios; Xvfb "
        "without a window manager; the time runs from just before fork/exec until the "
        f"MapNotify of the window titled \"{TITLE}\" with the program's _NET_WM_PID is read.",
        "Idle: sampled from /proc after "
        f"{SETTLE_S:.0f} s of settling; switches are the main thread's "
        "(/proc/<pid>/status), all threads in brackets; "
        f"{2 * CLICK_PAIRS + 1} clicks with xdotool (Licht: Einschalten/Ausschalten in turn).",
        "Refresh and decoder: Google Benchmark, "
        f"{micro['refresh/licht']['repetitions']} and "
        f"{micro['load_large/licht']['repetitions']} repetitions per side, randomly "
        "interleaved, medians of the benchmark thread's CPU time (wall time medians: "
        f"refresh {fmt_us(micro['refresh/licht']['real'])} vs. "
        f"{fmt_us(micro['refresh/bare']['real'])}, decoder "
        f"{fmt_ms(micro['load_large/licht']['real'])} vs. "
        f"{fmt_ms(micro['load_large/bare']['real'])}).",
        f"Soak: {soak['boxes_answered']} error boxes answered with OK"
        + (f"; {soak['error']}" if soak["error"] else "") + ".",
    ]
    if licht_idle[2] is False:
        notes.append("The clicks did not reach Licht: the window was not yellow afterwards.")

    now = datetime.datetime.now().astimezone()
    text = table(rows)
    print(text)
    summary = f"{len(rows) - missed} of {len(rows)} goals met"
    print(summary)
    with open(args.results, "w") as results:
        results.write("# Benchmark results\n\n")
        results.write(f"{now:%Y-%m-%d %H:%M %Z} — {machine()}\n\n")
        results.write(f"Made by `tools/setup.sh bench`. {summary}.\n\n")
        results.write(text + "\n\n")
        results.write("".join(f"- {note}\n" for note in notes))
        results.write("\nWhy goals are missed, with measurements: bench/ANALYSIS.md.\n")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
