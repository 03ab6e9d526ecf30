#!/usr/bin/env python3
"""Runs the script-interface fuzzer (fuzz/script/): one run per seed, each two starts of
script_fuzz_host on a run folder of its own, several runs at once.

  tools/script-fuzz.py [SECONDS]            successive seeds for SECONDS (default 60)
  tools/script-fuzz.py --seeds 3,17,40      those seeds
  tools/script-fuzz.py --replay 17          one seed again, its output shown and its files kept
  tools/script-fuzz.py --ci                 the fixed seeds that CTest runs (two at a time)
  tools/script-fuzz.py --script repro.lua   a repro script in place of the fuzzing (both starts)

A run: the first start makes the sentinel player, saves it and fuzzes (its trace names every call
before it is made); one run in five is ended by a SIGKILL from here at a moment the seed picks
(after a number of calls, plus a few milliseconds); the second start on the same folder must find
the sentinel with its progress. A run fails on a signal other than that SIGKILL, a sanitizer report
(AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer), an abort, a time-out (a hang) or a
lost player; Lua errors and log rows are the sound answer to a script's mistakes, not failures.
A run also fails when a start's log file (logs/*.html in the run's storage folder) or its captured
output passes the log's size bound (64 MiB, plus 1 MiB of margin). A first start that cannot save
the sentinel because the disk is full is reported as "no space left", not as a lost player (the
second start is not made then).

Files go to --out (default $QOR_FUZZ_CORPUS/script, else ~/.cache/qor-fuzz/script): runs/<seed>/
holds the trace (trace.txt, trace-check.txt), the outputs and the run's storage folder; a passing
run's folder is removed unless --keep or --replay. The summary names every failing seed with the
command that replays it.
"""
import argparse
import glob
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The seeds CTest runs (fuzz/script/CMakeLists.txt: script_fuzz.fixed_seeds), about two minutes
# on two cores: ten runs of 60 frames, seeds 5 and 10 SIGKILLed.
CI_SEEDS = list(range(1, 11))
CI_FRAMES = 60
CI_CALLS = 60
# A run by hand: frames of the first start and driver calls in each (handlers' calls come on top).
DEFAULT_FRAMES = 150
DEFAULT_CALLS = 60

# The log's size bound for one start's file (and for its copy on standard output), and the margin
# allowed past it (the row that says the bound was reached, the counts written at the end).
LOG_BOUND = 64 << 20
LOG_MARGIN = 1 << 20
# Free space under which a run folder's disk counts as full.
NEARLY_FULL = 1 << 20
NO_SPACE = re.compile(r"No space left on device|ENOSPC|disk is full", re.I)

# One run in five is killed: the seeds divisible by five.
KILL_EVERY = 5


def kill_plan(seed, frames, calls):
    """None, or (calls made before the kill, extra seconds) for the seed."""
    if seed % KILL_EVERY != 0:
        return None
    r = random.Random(seed * 7919 + 11)
    return r.randint(1, max(1, int(frames * calls * 0.9))), r.uniform(0.0, 0.05)


SANITIZER_PATTERNS = [
    (re.compile(r"ERROR: AddressSanitizer: ([\w-]+)"), "AddressSanitizer {}"),
    (re.compile(r"ERROR: LeakSanitizer: detected memory leaks"), "LeakSanitizer leak"),
    (re.compile(r"runtime error: ([^\n]{0,160})"), "UBSan: {}"),
    (re.compile(r"ERROR: UndefinedBehaviorSanitizer: ([\w-]+)"), "UBSan {}"),
    (re.compile(r"AddressSanitizer:DEADLYSIGNAL"), "AddressSanitizer deadly signal"),
    (re.compile(r"terminate called after throwing an instance of '([^'\n]*)'"), "std::terminate ({})"),
    (re.compile(r"Assertion `[^\n]*' failed"), "C assertion"),
]
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ in (.+?)(?: (/\S+|\./\S+|\S+\.(?:cpp|h|hpp):\d+.*))?$", re.M)
RUNTIME_FRAMES = ("__asan", "__sanitizer", "__interceptor", "__ubsan", "__lsan", "libc.so", "__GI_", "raise",
                  "abort", "malloc", "free", "operator new", "operator delete", "__libc", "std::terminate",
                  "__cxa", "__gnu_cxx", "_Unwind")


LEAK_BLOCK = re.compile(r"^(Direct|Indirect) leak of \d+ byte\(s\) in \d+ object\(s\) allocated from:\n((?:\s*#\d+ [^\n]*\n)+)", re.M)


def leak_origins(text):
    """For each direct leak, the first frame past the allocator and the standard library (the
    fast unwinder stops inside libstdc++, which keeps no frame pointers: then "std::string")."""
    origins = []
    for match in LEAK_BLOCK.finditer(text):
        if match.group(1) != "Direct":
            continue
        origin = None
        for frame in FRAME.finditer(match.group(2)):
            name = re.sub(r"\(.*", "", frame.group(2)).strip()
            if any(part in name for part in RUNTIME_FRAMES) or name.startswith("std::"):
                continue
            origin = name
            break
        origins.append(origin or "std::string (stack ends in libstdc++)")
    return origins


def sanitizer_finding(text):
    """(kind, top frames) of the first sanitizer report in the text, or None."""
    if "ERROR: LeakSanitizer" in text and "ERROR: AddressSanitizer" not in text and "runtime error" not in text:
        return "LeakSanitizer leak", sorted(set(leak_origins(text)))
    best = None
    for pattern, label in SANITIZER_PATTERNS:
        match = pattern.search(text)
        if match and (best is None or match.start() < best[0]):
            best = (match.start(), label.format(*match.groups()))
    if best is None:
        return None
    frames = []
    for match in FRAME.finditer(text, best[0]):
        name = re.sub(r"\(.*", "", match.group(2)).strip()
        where = (match.group(3) or "").strip()
        if any(part in name for part in RUNTIME_FRAMES):
            continue
        frames.append(name + (" " + where.split(" ")[0] if where else ""))
        if len(frames) >= 6:
            break
    return best[1], frames


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "signal %d" % number


class Trace:
    """Counts calls in a growing trace file (lines starting with '>' after the indent)."""

    def __init__(self, path):
        self.path, self.offset, self.rest, self.calls = path, 0, b"", 0

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return self.calls
        self.offset += len(data)
        data = self.rest + data
        lines = data.split(b"\n")
        self.rest = lines.pop()
        for line in lines:
            if line.lstrip().startswith(b">"):
                self.calls += 1
        return self.calls


def tail_calls(path, count=12):
    """The trace's last lines (the calls before a crash)."""
    try:
        with open(path, "rb") as f:
            f.seek(0, 2)
            size = f.tell()
            f.seek(max(0, size - 20000))
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return []
    return lines[-count:]


def oversized_logs(folder, outputs):
    """(name, size) of each log file of the run's storage folder and each captured output past the
    log's size bound and its margin."""
    found = []
    paths = sorted(glob.glob(os.path.join(folder, "home", "**", "logs", "*.html"), recursive=True)) + list(outputs)
    for path in paths:
        try:
            size = os.path.getsize(path)
        except OSError:
            continue
        if size > LOG_BOUND + LOG_MARGIN:
            found.append((os.path.relpath(path, folder), size))
    return found


REENTRY_ROWS = [
    (re.compile(r"A script handler runs inside itself more than \d+ levels deep"),
     "a notification came back into its handler more than 8 levels deep"),
    (re.compile(r"C stack overflow"), "Lua C stack overflow (a notification looping through its handler)"),
]


def reentry_findings(folder, outputs):
    """The loops of notifications through their handlers that the run's logs or outputs show: the
    engine's row for a handler running inside itself past its bound, or Lua's C stack overflow."""
    found = []
    paths = sorted(glob.glob(os.path.join(folder, "*", "**", "logs", "*.html"), recursive=True)) + list(outputs)
    for path in paths:
        try:
            with open(path, "rb") as log:
                text = log.read().decode("utf-8", "replace")
        except OSError:
            continue
        for pattern, what in REENTRY_ROWS:
            if pattern.search(text) and what not in found:
                found.append(what)
    return found


def out_of_space(folder, text):
    """Whether a start that could not save the sentinel met a full disk: its output or its log
    says so, or the run folder's disk has (nearly) no free space left."""
    if NO_SPACE.search(text):
        return True
    for path in glob.glob(os.path.join(folder, "home", "**", "logs", "*.html"), recursive=True):
        try:
            with open(path, "rb") as f:
                if NO_SPACE.search(f.read().decode("utf-8", "replace")):
                    return True
        except OSError:
            pass
    return disk_full(folder)


def disk_full(folder):
    try:
        return shutil.disk_usage(folder).free < NEARLY_FULL
    except OSError:
        return False


def coverage_of(trace_path, report_path):
    """(interface keys, {key: [calls, reached]}, call count, closing figures) from a run's report
    and trace; the closing figures are the calls made from appWillClose on and the handlers that
    ran inside the teardown of the entity tree."""
    keys = set()
    try:
        with open(report_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("key "):
                    keys.add(line.split()[1])
    except OSError:
        pass
    counts = {}
    calls = 0
    stack = []
    closing = {"calls": 0, "teardown handlers": 0}
    in_closing = False
    try:
        with open(trace_path, "rb") as f:
            for raw in f:
                line = raw.decode("utf-8", "replace").lstrip()
                if line.startswith("> "):
                    key = line[2:].split(" ", 1)[0]
                    stack.append(key)
                    calls += 1
                    if in_closing:
                        closing["calls"] += 1
                elif line.startswith("# closing: ") and line[11:12].isdigit():
                    in_closing = True
                elif line.startswith("H ") and line.rstrip().endswith(" in the teardown"):
                    closing["teardown handlers"] += 1
                elif line.startswith("< ") and stack:
                    key = stack.pop()
                    status = line[2:].split(" ", 1)[0].strip()
                    entry = counts.setdefault(key, [0, 0])
                    entry[0] += 1
                    if status in ("ok", "err"):
                        entry[1] += 1
    except OSError:
        pass
    return keys, counts, calls, closing


def start_x_server():
    """An X server of a start's own (Xvfb on a free display number): (process, ":N"), or (None, None)
    when Xvfb is missing or does not start (the start then uses DISPLAY)."""
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        return None, None
    read, write = os.pipe()
    try:
        server = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                   "-noreset"], pass_fds=(write,), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        os.close(read)
        return None, None
    finally:
        os.close(write)
    # The number and its line end come once the server takes connections; the end of the pipe
    # when it died first.
    number = b""
    with os.fdopen(read, "rb", 0) as pipe:
        while len(number) < 16:
            c = pipe.read(1)
            if not c or c == b"\n":
                break
            number += c
    if not number or not c:
        stop_x_server(server)
        return None, None
    return server, ":" + number.decode()


def stop_x_server(server):
    if server is not None and server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


class Runner:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.results = []
        self.env = dict(os.environ)
        supp = os.path.join(ROOT, "tools", "sanitizers")
        defaults = {
            # As tools/test.sh: intercept_tls_get_addr=0 for GCC 12's leak checker and the GL driver.
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0",
            "LSAN_OPTIONS": "suppressions=%s/lsan.supp:print_suppressions=0" % supp,
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:suppressions=%s/ubsan.supp" % supp,
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "ALSOFT_DRIVERS": "null",
            "SDL_AUDIODRIVER": "dummy",
            "QOR_TEST_MODE": "1",
        }
        for name, value in defaults.items():
            self.env.setdefault(name, value)

    def start(self, seed, phase, folder, trace, report, output):
        """Starts the host on an X server of its own (stopped by finish): no other window takes its
        focus (a game without the focus pauses its updates) or its pointer."""
        a = self.args
        env = dict(self.env)
        server, display = start_x_server()
        if display:
            env["DISPLAY"] = display
            env.pop("XAUTHORITY", None)
        if a.ci:
            # As a test: the GL driver's and the fonts' caches in the run folder, not in the home.
            env["XDG_CACHE_HOME"] = os.path.join(folder, "cache")
        command = [a.host, "--seed", str(seed), "--phase", phase, "--home", os.path.join(folder, "home"),
                   "--trace", trace, "--frames", str(a.frames), "--calls", str(a.calls)]
        if report:
            command += ["--report", report]
        if a.script and phase == "fuzz":
            command += ["--script", os.path.abspath(a.script)]
        if a.skip:
            command += ["--skip", a.skip]
        if a.stop_after and phase == "fuzz":
            command += ["--stop-after", str(a.stop_after)]
        try:
            process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env,
                                       start_new_session=True)
        except BaseException:
            stop_x_server(server)
            raise
        process.x_server = server
        return process

    def finish(self, process, limit, plan=None, trace=None):
        """Waits (killing at the plan's moment or at the time limit): (status, hung, killed)."""
        try:
            return self.wait_for(process, limit, plan, trace)
        finally:
            stop_x_server(process.x_server)

    def wait_for(self, process, limit, plan, trace):
        deadline = time.monotonic() + limit
        watch = Trace(trace) if plan else None
        killed = False
        while True:
            status = process.poll()
            if status is not None:
                return status, False, killed
            if watch and not killed and watch.poll() >= plan[0]:
                time.sleep(plan[1])
                if process.poll() is None:
                    os.kill(process.pid, signal.SIGKILL)
                    killed = True
            if time.monotonic() > deadline:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except OSError:
                    pass
                process.wait()
                return process.returncode, True, killed
            time.sleep(0.02)

    def run(self, seed):
        a = self.args
        folder = os.path.join(a.out, "runs", str(seed))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        trace = os.path.join(folder, "trace.txt")
        trace2 = os.path.join(folder, "trace-check.txt")
        report = os.path.join(folder, "report.txt")
        out1 = os.path.join(folder, "output-fuzz.txt")
        out2 = os.path.join(folder, "output-check.txt")
        plan = None if a.no_kill else kill_plan(seed, a.frames, a.calls)
        started = time.monotonic()
        with open(out1, "wb") as output:
            process = self.start(seed, "fuzz", folder, trace, report, output)
            status, hung, killed = self.finish(process, a.time_limit, plan, trace)
        text1 = open(out1, "rb").read().decode("utf-8", "replace")
        # A full disk: the sentinel was never saved, so there is nothing for a second start to find.
        # (status 5: the driver could not make the sentinel; with a full disk its output may be
        # lost too)
        no_space = (not hung and (status == 5 or "script fuzz: the sentinel could not be saved" in text1)
                    and out_of_space(folder, text1))
        if no_space:
            open(out2, "wb").close()
            status2, hung2 = 0, False
        else:
            with open(out2, "wb") as output:
                process = self.start(seed, "check", folder, trace2, None, output)
                status2, hung2, _ = self.finish(process, a.check_time_limit)
        elapsed = time.monotonic() - started
        # A repro script may end its run by SIGKILL itself (FuzzHost.kill): that is on purpose too.
        if status == -signal.SIGKILL and tail_calls(trace, 1) == ["# killed"]:
            killed = True
        text2 = open(out2, "rb").read().decode("utf-8", "replace")
        problems = []
        finding = sanitizer_finding(text1)
        if hung:
            problems.append(("hang", "no end within %d s (first start)" % a.time_limit, []))
        elif finding and finding[0].startswith("LeakSanitizer"):
            # one finding for each place a leak comes from
            for origin in finding[1] or ["(no frames)"]:
                problems.append(("sanitizer", "LeakSanitizer leak from " + origin, []))
        elif finding:
            problems.append(("sanitizer", finding[0], finding[1]))
        elif status < 0 and not (killed and status == -signal.SIGKILL):
            problems.append(("signal", "ended by " + signal_name(-status), []))
        elif no_space:
            problems.append(("no space", "no space left: the sentinel could not be saved", []))
        elif status > 0:
            problems.append(("status", "first start ended with status %d" % status, []))
        for what in reentry_findings(folder, [out1]):
            problems.append(("reentry", what, []))
        for name, size in oversized_logs(folder, [out1, out2]):
            problems.append(("log size", "%s is %.1f MiB, past the log's bound of %d MiB" %
                             (name, size / float(1 << 20), LOG_BOUND >> 20), []))
        finding2 = sanitizer_finding(text2)
        lost = re.search(r"script fuzz: (LOST PLAYER: [^\n]*)", text2)
        if lost:
            problems.append(("lost player", lost.group(1)[:300], []))
        elif status2 == 3 and not hung2:
            # the status that says so, when the start could not write its output (a full disk)
            problems.append(("lost player", "LOST PLAYER: the second start did not find the sentinel "
                             "(its output is missing)", []))
        elif hung2:
            problems.append(("hang", "no end within %d s (second start)" % a.check_time_limit, []))
        elif finding2:
            problems.append(("sanitizer", "second start: " + finding2[0], finding2[1]))
        elif status2 != 0:
            problems.append(("status", "second start ended with status %d" % status2, []))
        if not problems and disk_full(folder):
            problems.append(("no space", "no space left: the run folder's disk filled up (the trace and the "
                             "outputs may be cut)", []))
        keys, counts, calls, closing = coverage_of(trace, report)
        result = {
            "seed": seed, "problems": problems, "killed": killed, "calls": calls, "keys": keys, "closing": closing,
            "counts": counts, "elapsed": elapsed, "folder": folder,
            "last": tail_calls(trace) if problems else [],
        }
        with self.lock:
            self.results.append(result)
            mark = "FAIL" if problems else "ok"
            extra = " (killed)" if killed else ""
            print("seed %d: %s%s, %d calls (%d closing, %d teardown handlers), %.1f s%s" % (
                seed, mark, extra, calls, closing["calls"], closing["teardown handlers"], elapsed,
                "".join("\n    " + p[0] + ": " + p[1] for p in problems)), flush=True)
        if not problems and not a.keep:
            shutil.rmtree(folder, ignore_errors=True)
        return result


def replay_command(seed, args):
    if args.script:
        return "bash tools/script-fuzz.sh --script %s" % args.script
    parts = ["bash tools/script-fuzz.sh --replay %d" % seed]
    if args.frames != DEFAULT_FRAMES:
        parts.append("--frames %d" % args.frames)
    if args.calls != DEFAULT_CALLS:
        parts.append("--calls %d" % args.calls)
    if args.skip:
        parts.append("--skip '%s'" % args.skip)
    if args.stop_after:
        parts.append("--stop-after %d" % args.stop_after)
    return " ".join(parts)


def summarize(results, args, wall):
    keys = set()
    counts = {}
    calls = 0
    for result in results:
        keys |= result["keys"]
        calls += result["calls"]
        for key, (n, reached) in result["counts"].items():
            entry = counts.setdefault(key, [0, 0])
            entry[0] += n
            entry[1] += reached
    killed = sum(1 for r in results if r["killed"])
    failed = [r for r in results if r["problems"]]
    print()
    print("script fuzz: %d runs (%d SIGKILLed on purpose), %d calls in %.0f s: %.0f calls/s" %
          (len(results), killed, calls, wall, calls / wall if wall > 0 else 0))
    closed = [r for r in results if r["closing"]["calls"] > 0]
    print("closing: %d runs reached it, %d calls, %d handlers ran inside the teardown" %
          (len(closed), sum(r["closing"]["calls"] for r in closed),
           sum(r["closing"]["teardown handlers"] for r in closed)))
    if keys:
        classes = {}
        for key in keys:
            owner = key.split(".", 1)[0] or "(free functions)"
            classes.setdefault(owner, []).append(key)
        reached = {k for k in keys if counts.get(k, [0, 0])[1] > 0}
        called = {k for k in keys if counts.get(k, [0, 0])[0] > 0}
        classes_reached = [c for c, ks in classes.items() if any(k in reached for k in ks)]
        print("interface: %d of %d classes reached; %d of %d methods, properties, free functions and "
              "constructors reached (%d called; reached = got past argument conversion on a live object)" %
              (len(classes_reached), len(classes), len(reached), len(keys), len(called)))
        never = sorted(keys - reached)
        if never:
            print("never reached (%d): %s" % (len(never), ", ".join(never)))
        unreached_classes = sorted(set(classes) - set(classes_reached))
        if unreached_classes:
            print("classes never reached: %s" % ", ".join(unreached_classes))
    if failed:
        # The distinct findings: the kind and the top engine frames of each problem.
        distinct = {}
        for result in failed:
            for kind, text, frames in result["problems"]:
                signature = kind + ": " + (re.sub(r"\(.*", "", text) if kind == "lost player" else text)
                signature = re.sub(r"\d+", "N", signature)
                if frames:
                    signature += " @ " + " < ".join(f.split(" ")[0] for f in frames[:3])
                distinct.setdefault(signature, []).append(result["seed"])
        print("\n%d distinct findings:" % len(distinct))
        for signature, seeds in sorted(distinct.items(), key=lambda item: -len(item[1])):
            print("  %s\n      seeds: %s" % (signature, ", ".join(str(s) for s in sorted(seeds))))
        print("\n%d failing runs:" % len(failed))
        for result in sorted(failed, key=lambda r: r["seed"]):
            print("seed %d%s:" % (result["seed"], " (SIGKILLed run)" if result["killed"] else ""))
            for kind, text, frames in result["problems"]:
                print("  %s: %s" % (kind, text))
                for frame in frames:
                    print("      " + frame)
            if result["last"]:
                print("  last trace lines:")
                for line in result["last"]:
                    print("      " + line[:200])
            print("  files: %s" % result["folder"])
            print("  replay: %s" % replay_command(result["seed"], args))
    else:
        print("no failures")
    print("replay one seed: %s" % replay_command(results[0]["seed"] if results else 1, args))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("seconds", nargs="?", type=float, default=60.0)
    parser.add_argument("--host", default=os.path.join(ROOT, "build", "asan", "fuzz", "script", "script_fuzz_host"))
    store = os.environ.get("QOR_FUZZ_CORPUS") or os.path.join(os.path.expanduser("~"), ".cache", "qor-fuzz")
    parser.add_argument("--out", default=os.path.join(store, "script"))
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("QOR_FUZZ_PARALLEL") or os.cpu_count() or 2))
    parser.add_argument("--seed-start", type=int, default=None)
    parser.add_argument("--seeds", default=None)
    parser.add_argument("--replay", type=int, default=None)
    parser.add_argument("--ci", action="store_true")
    parser.add_argument("--frames", type=int, default=DEFAULT_FRAMES)
    parser.add_argument("--calls", type=int, default=DEFAULT_CALLS)
    parser.add_argument("--skip", default="")
    parser.add_argument("--no-kill", action="store_true")
    parser.add_argument("--stop-after", type=int, default=0,
                        help="end the first start normally after this many calls (to find the call a finding needs)")
    parser.add_argument("--script", default="", help="a repro script run (after the sentinel is saved) instead of fuzzing")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--time-limit", type=int, default=300)
    parser.add_argument("--check-time-limit", type=int, default=120)
    args = parser.parse_args()
    if not os.access(args.host, os.X_OK):
        sys.exit("script fuzz: no host program at %s (build build/asan first: bash tools/script-fuzz.sh)" % args.host)

    if args.ci:
        args.jobs, args.frames, args.calls = 2, CI_FRAMES, CI_CALLS
        seeds = list(CI_SEEDS)
    elif args.replay is not None:
        args.keep, args.jobs = True, 1
        seeds = [args.replay]
    elif args.script:
        args.keep, args.jobs, args.no_kill = True, 1, True
        seeds = [1]
    elif args.seeds:
        seeds = [int(s) for s in args.seeds.split(",") if s.strip()]
    else:
        seeds = None
    os.makedirs(args.out, exist_ok=True)
    runner = Runner(args)
    started = time.monotonic()
    if seeds is not None:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            list(pool.map(runner.run, seeds))
    else:
        first = args.seed_start
        if first is None:
            first = int(os.environ.get("QOR_SCRIPT_FUZZ_SEED") or (int(time.time()) % 1000000) * 100)
        print("script fuzz: seeds from %d for %.0f s on %d workers; files in %s" % (first, args.seconds, args.jobs, args.out),
              flush=True)
        deadline = started + args.seconds
        counter = {"next": first}
        counter_lock = threading.Lock()

        def worker():
            while time.monotonic() < deadline:
                with counter_lock:
                    seed = counter["next"]
                    counter["next"] += 1
                runner.run(seed)

        threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    wall = time.monotonic() - started
    if args.replay is not None and runner.results:
        result = runner.results[0]
        print("files: %s (trace.txt: one line before and after each call)" % result["folder"])
    sys.exit(summarize(sorted(runner.results, key=lambda r: r["seed"]), args, wall))


if __name__ == "__main__":
    main()
