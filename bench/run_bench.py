#!/usr/bin/python3
"""Runs Licht's benchmarks and prints one table, also written to bench/RESULTS.md.

Every figure is held against a reference measured in the same run, with the two sides'
runs interleaved and medians taken, because the machine is shared and noisy:

  start-up   instructions from exec until the first frame is handed to the X server
             (callgrind), and the wall time until the window is mapped (MapNotify), licht
             vs. a bare Qt window (bench/reference); resident memory one second later;
             instructions from exec until the event loop is idle after the first frame,
             licht vs. its own form built from stock widgets (bench/plainform)
  idle       CPU ticks and voluntary context switches over 10 s without input, after
             start-up and after a burst of clicks
  refresh    REFRESH plus its repaint vs. a bare libjpeg-turbo read and decode
  decoder    licht::loadPicture vs. a bare libjpeg-turbo read and decode, 4000 x 3000
  soak       resident memory and file descriptors over 10,000 refreshes and 1,000
             failed loads

Usage: bench/run_bench.py --build BUILD_DIR [--rounds N] [--quick] [--results FILE]
--quick makes a short run that shows that everything works; its figures mean little, so it
writes a results file only where --results names one.
Needs Xvfb, xdotool, valgrind and python3-xlib (tools/setup.sh bench installs them).
"""

import argparse
import dataclasses
import datetime
import glob
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time
from dataclasses import dataclass

# The X server and the programs on it are run as the end-to-end suite runs them.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, os.pardir, "tests", "e2e"),
                os.path.join(HERE, os.pardir, "tests", "support")]
import expected  # noqa: E402
import xsession as xs  # noqa: E402

SCREEN = "1600x1200x24"
SETTLE_S = 1.0  # after the map or the last click, before anything is sampled
# Callgrind writes its count so far as each of these is called: the request that maps the
# window, and the hand-over of a painted frame to the X server, the first of which ends the
# start-up. Counting only to the map request would compare unlike work: the bare window maps
# before it has needed a single font, Licht after it has measured its captions.
MAP_REQUEST = "xcb_map_window"
FRAME_HANDOVER = "QBackingStore::flush*"
# After the first frame the count runs on until the event loop has nothing left to do: a
# program may still paint again or finish work it put off. Callgrind is asked to dump every
# IDLE_PAUSE_S (callgrind_control); a dump of fewer than QUIET instructions found the program
# waiting, and ends the count, without that dump. A repaint of the smallest control takes
# some 100,000.
IDLE_PAUSE_S = 1.0
QUIET = 20_000
IDLE_CHECKS = 30
COUNTED_START_S = 300  # a start-up under callgrind runs some 50 times slower
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# The buttons' centres in client coordinates. The reference's one button sits where
# Einschalten is and is clicked left and right of its centre in turn: "mousemove --sync"
# waits for the pointer to move, so no two moves may share a spot.
EINSCHALTEN = expected.centre("BtAn")
AUSSCHALTEN = expected.centre("BtAus")
REFERENCE_BUTTON = [(EINSCHALTEN[0] - 10, EINSCHALTEN[1]), (EINSCHALTEN[0] + 10, EINSCHALTEN[1])]


@dataclass(frozen=True)
class Goal:
    text: str  # as the table shows it
    limit: float  # met by a figure of at most this

    def met(self, figure):
        return figure <= self.limit


# What each figure has to reach. Start-up is held to its instruction count, which a busy
# machine does not change; its wall time swings by a fifth between runs on a shared 2-core
# machine and is shown for information, as is the refresh, whose remainder over the bare
# decode is the toolkit's drawing (bench/ANALYSIS.md).
GOALS = {
    "start-up instructions ratio": Goal("≤ 1.15", 1.15),
    "start-up vs. the plain form": Goal("≤ 1.000", 1.0),
    "memory ratio": Goal("≤ 1.10", 1.10),
    "idle CPU ticks": Goal("0", 0),
    "idle voluntary switches": Goal("≤ 5", 5),
    "decoder ratio": Goal("≤ 1.10", 1.10),
    "soak RSS growth in KiB": Goal("≤ 1024 KiB", 1024),
    "soak change of open descriptors": Goal("unchanged", 0),
}
INFORMATION = "info"  # the result of a row without a goal


@dataclass(frozen=True)
class Plan:
    """How long each part runs."""
    rounds: int = 20  # start-ups per program, after one warm-up round
    counted_rounds: int = 3  # start-ups per program under callgrind, after one warm-up round
    idle_s: float = 10.0
    click_pairs: int = 10
    soak_counts: tuple = ()  # refreshes and failed loads, when not the soak's own


QUICK = Plan(rounds=2, counted_rounds=1, idle_s=1.0, click_pairs=2, soak_counts=(200, 150))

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


# ---------------------------------------------------------------- measuring


@dataclass
class Measurements:
    plan: Plan
    times: dict  # program label: seconds from exec to the map, one a round
    instructions: dict  # program label: one StartupCount a round
    memory: dict  # program label: resident KiB one second after the map, one a round
    licht_idle: tuple  # idle after start-up, idle after clicks, whether the clicks landed
    reference_idle: tuple
    micro: dict  # Google Benchmark medians by benchmark name
    soak: dict  # the soak's own report
    load: list  # the 1-minute load average between the parts, from first to last


def start_timed(server, program):
    """Starts a program on a server without a window manager; returns the seconds from
    just before fork/exec until its window's MapNotify was read, and the window."""
    server.drain()
    program.start()
    try:
        mapped, window = server.wait_for_map(program.proc.pid, expected.TITLE,
                                             program.started + 30)
    except Exception:
        program.stop()
        raise
    return mapped - program.started, window


def measure_startup(server, programs, rounds):
    """Interleaved start-ups of {label: program}: the order flips every round, the first
    round only warms up."""
    times = {label: [] for label in programs}
    memory = {label: [] for label in programs}
    for round_number in range(rounds + 1):
        order = list(programs.items())
        if round_number % 2:
            order.reverse()
        for label, program in order:
            seconds, _ = start_timed(server, program)
            time.sleep(1.0)
            kib = resident_kib(program.proc.pid)
            program.stop()
            if round_number > 0:
                times[label].append(seconds)
                memory[label].append(kib)
        log(f"  start-up round {round_number}/{rounds}")
    return times, memory


@dataclass(frozen=True)
class StartupCount:
    """Instructions a start-up ran, all threads, as callgrind counted them."""
    to_map: int  # from exec to the map request
    to_frame: int  # from exec until the first frame was handed to the X server
    to_idle: int = 0  # from exec until the event loop was idle after the first frame


def callgrind_parts(prefix):
    """What callgrind dumped into prefix.N files so far: (trigger, instructions), in order.
    A part whose totals line is missing is still being written and ends the list."""
    parts = []
    numbered = glob.glob(glob.escape(prefix) + ".*")
    for path in sorted(numbered, key=lambda name: int(name.rsplit(".", 1)[1])):
        trigger, total = None, None
        with open(path) as part:
            for line in part:
                if line.startswith("desc: Trigger:"):
                    trigger = line.split(":", 2)[2].strip()
                elif line.startswith("totals:"):
                    total = int(line.split()[1])
        if total is None:
            break
        parts.append((trigger, total))
    return parts


def startup_count(parts):
    """The StartupCount of a run's dumps, or None before the first frame was handed over.
    The counter restarts at every dump, so the parts add up."""
    to_map, so_far = None, 0
    for trigger, total in parts:
        so_far += total
        if to_map is None and trigger.startswith("--dump-before=" + MAP_REQUEST):
            to_map = so_far
        if trigger.startswith("--dump-after=" + FRAME_HANDOVER.rstrip("*")):
            return StartupCount(to_map, so_far) if to_map is not None else None
    return None


def asked_dumps(parts):
    """How many of the parts callgrind_control asked for (the others were triggered by a
    function, --dump-before or --dump-after)."""
    return sum(1 for trigger, _ in parts if not trigger.startswith("--dump-"))


def idle_count(parts):
    """The instructions before the first quiet dump asked for by callgrind_control, or None
    while there is none."""
    so_far = 0
    for trigger, total in parts:
        if not trigger.startswith("--dump-") and total < QUIET:
            return so_far
        so_far += total
    return None


def count_to_idle(pid, prefix):
    """Asks callgrind for a dump every IDLE_PAUSE_S until one finds the program waiting;
    returns the instructions from exec until then."""
    for _ in range(IDLE_CHECKS):
        time.sleep(IDLE_PAUSE_S)
        asked = asked_dumps(callgrind_parts(prefix)) + 1
        subprocess.run([shutil.which("callgrind_control"), "--dump", str(pid)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                       check=True)

        def dumped():
            parts = callgrind_parts(prefix)
            return parts if asked_dumps(parts) >= asked else None

        count = idle_count(xs.wait_until(f"callgrind's dump of {pid}", dumped, timeout=60))
        if count is not None:
            return count
    raise RuntimeError(f"{pid} was not idle after {IDLE_CHECKS} dumps")


def count_startup(server, build, path, folder):
    """Starts a program under callgrind, from the build folder like the timed runs, and
    returns its StartupCount once its first frame is on the server and its event loop idle
    after it."""
    prefix = os.path.join(folder, os.path.basename(path))
    program = xs.Program(server, shutil.which("valgrind"), build, log=os.devnull,
                         env={"QT_QPA_PLATFORM": "xcb"}, die_with_us=False,
                         args=["--tool=callgrind", f"--callgrind-out-file={prefix}.%p",
                               f"--dump-before={MAP_REQUEST}",
                               f"--dump-after={FRAME_HANDOVER}", path])
    server.drain()
    program.start()
    try:
        server.wait_for_map(program.proc.pid, expected.TITLE,
                            program.started + COUNTED_START_S)
        dumps = f"{prefix}.{program.proc.pid}"
        count = xs.wait_until(f"the first frame of {path}", lambda: startup_count(
            callgrind_parts(dumps)), timeout=COUNTED_START_S)
        return dataclasses.replace(count, to_idle=count_to_idle(program.proc.pid, dumps))
    finally:
        program.stop()


def measure_instructions(server, build, programs, rounds):
    """Counted start-ups of {label: path}, interleaved like the timed ones; the first round
    only warms up (the font cache, the page cache)."""
    counts = {label: [] for label in programs}
    with tempfile.TemporaryDirectory(prefix="licht-callgrind-") as folder:
        for round_number in range(rounds + 1):
            order = list(programs.items())
            if round_number % 2:
                order.reverse()
            for label, path in order:
                count = count_startup(server, build, path, folder)
                if round_number > 0:
                    counts[label].append(count)
            log(f"  counted start-up round {round_number}/{rounds}")
    return counts


def click_burst(server, origin, targets):
    steps = []
    for x, y in targets:
        steps += ["mousemove", "--sync", origin[0] + x, origin[1] + y, "click", 1]
    xs.Input(server).xdotool(*steps, timeout=120)


def measure_idle(server, program, targets, idle_s, expect_after_clicks=None):
    _, window = start_timed(server, program)
    try:
        time.sleep(SETTLE_S)
        before = idle_sample(program.proc.pid)
        time.sleep(idle_s)
        after_start = difference(before, idle_sample(program.proc.pid))

        origin = server.origin(window)
        click_burst(server, origin, targets)
        time.sleep(SETTLE_S)
        clicks_landed = None
        if expect_after_clicks:
            clicks_landed = server.pixel(origin[0] + 5, origin[1] + 5) == expect_after_clicks
        before = idle_sample(program.proc.pid)
        time.sleep(idle_s)
        after_clicks = difference(before, idle_sample(program.proc.pid))
    finally:
        program.stop()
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


def run_soak(build, counts):
    result = subprocess.run([os.path.join(build, "bench", "licht_bench_soak"),
                             *map(str, counts)], cwd=build,
                            capture_output=True, text=True, timeout=900)
    lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError(f"soak gave no result (status {result.returncode}): "
                           f"{result.stderr[-2000:]}")
    return json.loads(lines[-1])


def measure(build, plan):
    """Runs every benchmark."""
    load = [os.getloadavg()[0]]
    server = xs.XServer(screen=SCREEN)
    try:
        server.start()
        # Without a window manager a client's window is a child of the root, so its
        # MapNotify reaches us. Both programs run from the build folder, where the build put
        # Licht's Bilder/; they are started the way a desktop starts them (see Program).
        server.watch_maps()

        def program(*path):
            return xs.Program(server, os.path.join(build, *path), build, log=os.devnull,
                              env={"QT_QPA_PLATFORM": "xcb"}, die_with_us=False)

        licht, reference = program("licht"), program("bench", "licht_bench_reference")
        plain_form = program("bench", "licht_bench_plainform")
        log(f"start-up and memory, {plan.rounds} interleaved rounds on Xvfb {server.name}")
        times, memory = measure_startup(server, {"licht": licht, "reference": reference},
                                        plan.rounds)
        load.append(os.getloadavg()[0])
        log(f"start-up instructions, {plan.counted_rounds} interleaved rounds under callgrind")
        instructions = measure_instructions(server, build, {"licht": licht.exe,
                                                            "reference": reference.exe,
                                                            "plain form": plain_form.exe},
                                            plan.counted_rounds)
        load.append(os.getloadavg()[0])
        log("idle, licht")
        licht_targets = [EINSCHALTEN, AUSSCHALTEN] * plan.click_pairs + [EINSCHALTEN]
        # After the last click the lamp is on and the window yellow.
        licht_idle = measure_idle(server, licht, licht_targets, plan.idle_s, expected.YELLOW)
        log("idle, reference")
        reference_idle = measure_idle(server, reference,
                                      REFERENCE_BUTTON * plan.click_pairs + [EINSCHALTEN],
                                      plan.idle_s)
    finally:
        server.stop()
    load.append(os.getloadavg()[0])
    log("refresh and decoder (Google Benchmark)")
    micro = run_micro(build)
    load.append(os.getloadavg()[0])
    log("soak")
    soak = run_soak(build, plan.soak_counts)
    load.append(os.getloadavg()[0])
    return Measurements(plan, times, instructions, memory, licht_idle, reference_idle, micro,
                        soak, load)


# ---------------------------------------------------------------- rows


def fmt_ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def fmt_us(seconds):
    return f"{seconds * 1e6:.0f} µs"


def verdict(ok):
    return "pass" if ok else "FAIL"


def fmt_millions(count):
    return f"{count / 1e6:.1f} M"


def row(figure, licht, reference, ratio, goal, value, valid=True):
    """One line of the table: the figure, its two sides, their ratio and whether `value`
    meets the goal named."""
    return [figure, licht, reference, ratio, GOALS[goal].text,
            verdict(valid and GOALS[goal].met(value))]


def information(figure, licht, reference, ratio):
    """A line of the table that no goal holds."""
    return [figure, licht, reference, ratio, "–", INFORMATION]


def rows(m):
    times, memory, micro, soak = m.times, m.memory, m.micro, m.soak
    idle_s = m.plan.idle_s
    result = []
    # Counts repeat to within a few thousand instructions, so three decimals of the ratio
    # mean something.
    frame_l, frame_r = (statistics.median(count.to_frame for count in m.instructions[label])
                        for label in ("licht", "reference"))
    result.append(row("Start-up, instructions to the first frame (median)",
                      fmt_millions(frame_l), fmt_millions(frame_r), f"{frame_l / frame_r:.3f}",
                      "start-up instructions ratio", frame_l / frame_r))
    idle_l, idle_p = (statistics.median(count.to_idle for count in m.instructions[label])
                      for label in ("licht", "plain form"))
    result.append(row("Start-up, instructions until idle after the first frame, vs. the "
                      "plain form (median)", fmt_millions(idle_l), fmt_millions(idle_p),
                      f"{idle_l / idle_p:.3f}", "start-up vs. the plain form", idle_l / idle_p))
    start_l, start_r = statistics.median(times["licht"]), statistics.median(times["reference"])
    # The two start-ups of a round ran back to back, under the same load: the median of the
    # rounds' ratios is steadier than the ratio of the medians.
    start_ratio = statistics.median(l / r for l, r in zip(times["licht"], times["reference"]))
    result.append(information("Start-up, exec to MapNotify (median)", fmt_ms(start_l),
                              fmt_ms(start_r), f"{start_ratio:.2f}"))
    mem_l, mem_r = statistics.median(memory["licht"]), statistics.median(memory["reference"])
    result.append(row("Resident memory 1 s after the map (median)", f"{mem_l / 1024:.1f} MiB",
                      f"{mem_r / 1024:.1f} MiB", f"{mem_l / mem_r:.2f}", "memory ratio",
                      mem_l / mem_r))
    for index, phase in ((0, "after start-up"), (1, "after clicks")):
        lights, refs = m.licht_idle[index], m.reference_idle[index]
        result.append(row(f"Idle {idle_s:.0f} s {phase}: CPU ticks", lights["ticks"],
                          refs["ticks"], "–", "idle CPU ticks", lights["ticks"]))
        result.append(row(f"Idle {idle_s:.0f} s {phase}: voluntary switches",
                          f"{lights['vcs']} ({lights['vcs_threads']} all threads)",
                          f"{refs['vcs']} ({refs['vcs_threads']} all threads)", "–",
                          "idle voluntary switches", lights["vcs"]))
    refresh_l, refresh_r = micro["refresh/licht"]["cpu"], micro["refresh/bare"]["cpu"]
    result.append(information("REFRESH + repaint vs. bare decode (CPU, median)",
                              fmt_us(refresh_l), fmt_us(refresh_r),
                              f"{refresh_l / refresh_r:.2f}"))
    load_l, load_r = micro["load_large/licht"]["cpu"], micro["load_large/bare"]["cpu"]
    result.append(row("loadPicture 4000 x 3000 vs. bare decode (CPU, median)", fmt_ms(load_l),
                      fmt_ms(load_r), f"{load_l / load_r:.2f}", "decoder ratio",
                      load_l / load_r))
    soak_ok = not soak["error"]
    for kind, count, what in (("refresh", "refreshes", "refreshes"),
                              ("failed", "failed_loads", "failed loads")):
        at_100 = soak[f"{kind}_rss_kib_after_100"]
        growth = soak[f"{kind}_rss_kib_after_all"] - at_100
        result.append(row(f"Soak: RSS growth, {soak[count]} {what} after the first 100",
                          f"{growth:+d} KiB", f"{at_100} KiB at 100", "–",
                          "soak RSS growth in KiB", growth, soak_ok))
    result.append(row("Soak: open file descriptors, before → after",
                      f"{soak['fds_before']} → {soak['fds_after']}", "–", "–",
                      "soak change of open descriptors",
                      abs(soak["fds_after"] - soak["fds_before"]), soak_ok))
    return result


def notes(m):
    micro, soak = m.micro, m.soak
    to_map = {label: statistics.median(count.to_map for count in counts)
              for label, counts in m.instructions.items()}
    to_frame = {label: statistics.median(count.to_frame for count in counts)
                for label, counts in m.instructions.items()}
    to_idle = {label: statistics.median(count.to_idle for count in counts)
               for label, counts in m.instructions.items()}

    def spread(counts, figure):
        frames = [figure(count) for count in counts]
        return (max(frames) - min(frames)) / statistics.median(frames)

    widest = max(spread(counts, lambda count: count.to_frame)
                 for counts in m.instructions.values())
    widest_idle = max(spread(counts, lambda count: count.to_idle)
                      for counts in m.instructions.values())
    result = [
        f"Start-up instructions: valgrind --tool=callgrind, {m.plan.counted_rounds} rounds "
        "after one warm-up round, the order flipped every round, on the same Xvfb as the "
        "timed start-ups; all threads from exec until the first frame is handed to the X "
        f"server (the first {FRAME_HANDOVER.rstrip('*')}), of which before the map request "
        f"({MAP_REQUEST}): Licht {fmt_millions(to_map['licht'])}, reference "
        f"{fmt_millions(to_map['reference'])} (the reference loads its fonts only to paint); "
        f"the counts of one program differ by at most {widest:.2%}.",
        "Start-up against the plain form (bench/plainform: Licht's own form, "
        "src/window/tflicht.ui, built by uic with stock widgets in place of Licht's controls "
        "and the same built-in picture, no icon, no handlers): the same callgrind runs, "
        "counted on until the event loop is idle after the first frame (a dump asked for "
        f"every {IDLE_PAUSE_S:.0f} s by callgrind_control that holds fewer than {QUIET:,} "
        "instructions ends the count); to the first frame: Licht "
        f"{fmt_millions(to_frame['licht'])}, plain form "
        f"{fmt_millions(to_frame['plain form'])}; until idle, the reference "
        f"{fmt_millions(to_idle['reference'])}; before the map request the plain form "
        f"{fmt_millions(to_map['plain form'])}; the counts until idle of one program differ "
        f"by at most {widest_idle:.2%}.",
        f"Start-up: {m.plan.rounds} rounds after one warm-up round, the order of the two "
        "programs flipped every round; the ratio is the median of the rounds' ratios; Xvfb "
        "without a window manager; the time runs from just before fork/exec until the "
        f"MapNotify of the window titled \"{expected.TITLE}\" with the program's _NET_WM_PID "
        "is read.",
        "Idle: sampled from /proc after "
        f"{SETTLE_S:.0f} s of settling; switches are the main thread's "
        "(/proc/<pid>/status), all threads in brackets; "
        f"{2 * m.plan.click_pairs + 1} clicks with xdotool (Licht: Einschalten/Ausschalten in "
        "turn).",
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
    result.append(f"Load: the 1-minute load average between the parts ran from "
                  f"{min(m.load):.1f} to {max(m.load):.1f} on {os.cpu_count()} cores; wall "
                  "times swing with it, instruction counts do not.")
    if m.licht_idle[2] is False:
        result.append("The clicks did not reach Licht: the window was not yellow afterwards.")
    return result


# ---------------------------------------------------------------- writing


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


def table(table_rows):
    header = ["Figure", "Licht", "Reference", "Ratio", "Goal", "Result"]
    cells = [header] + [[str(c) for c in r] for r in table_rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(header))]

    def line(cells_of_row):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells_of_row, widths)) + " |"

    rule = "|" + "|".join("-" * (w + 2) for w in widths) + "|"
    return "\n".join([line(cells[0]), rule] + [line(r) for r in cells[1:]])


def write_results(path, text, summary, result_notes):
    now = datetime.datetime.now().astimezone()
    with open(path, "w") as results:
        results.write("# Benchmark results\n\n")
        results.write(f"{now:%Y-%m-%d %H:%M %Z} — {machine()}\n\n")
        results.write(f"Made by `tools/setup.sh bench`. {summary}.\n\n")
        results.write(text + "\n\n")
        # Wrapped, so that no line of the file is longer than a source package's lines may be.
        results.write("".join(textwrap.fill(note, width=95, initial_indent="- ",
                                            subsequent_indent="  ") + "\n"
                              for note in result_notes))
        results.write("\nWhat the goals cost and what is left, with measurements: "
                      "bench/ANALYSIS.md.\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="build folder with licht and bench/")
    parser.add_argument("--rounds", type=int, help="start-ups per program (20)")
    parser.add_argument("--quick", action="store_true",
                        help="a short run to see that everything works")
    parser.add_argument("--results", help="where to write the results (bench/RESULTS.md, "
                        "none for a quick run)")
    args = parser.parse_args()
    plan = QUICK if args.quick else Plan()
    if args.rounds is not None:
        plan = dataclasses.replace(plan, rounds=args.rounds)
    results = args.results or (None if args.quick else os.path.join(HERE, "RESULTS.md"))
    build = os.path.abspath(args.build)
    for tool in ("Xvfb", "xdotool", "valgrind", "callgrind_control"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing; tools/setup.sh bench installs it")
    if not os.path.isdir(os.path.join(build, "Bilder")):
        sys.exit(f"{build}/Bilder is missing; build the licht target first")
    # Stopped from outside, the X server and the programs still go.
    signal.signal(signal.SIGTERM, lambda signum, _frame: sys.exit(128 + signum))

    m = measure(build, plan)
    table_rows = rows(m)
    goals = [r for r in table_rows if r[-1] != INFORMATION]
    missed = sum(1 for r in goals if r[-1] != "pass")
    text = table(table_rows)
    print(text)
    summary = f"{len(goals) - missed} of {len(goals)} goals met"
    print(summary)
    if results:
        write_results(results, text, summary, notes(m))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
