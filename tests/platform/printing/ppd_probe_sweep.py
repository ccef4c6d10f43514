#!/usr/bin/env python3
"""Compares the conflict probe with marking over PPDs of Debian's PPD packages:
ppd_probe_sweep.py <probe checker> <reference>.

Both programs print one line per PPD, mark state, option and choice with their answer
(the probe's, and the option's conflict flag after marking the choice on the PPD opened
afresh with the same marks); the probe's checker also reports marks the probe changed.
The sample is fixed: a seeded pick of the packages' folders, of the HP driver's PPDs
made by the PPD compiler and of each driver's archive, a few named PPDs of the archive
that show the hard cases (*cupsUIConstraints, a default that is no choice, ManualFeed,
the custom page size in a constraint), then first those with such features.  Exits 77
(skipped) when no PPD package is installed."""
import collections
import concurrent.futures
import gzip
import os
import pathlib
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SEED = 20270102
SAMPLE = 48
PER_FEATURE = 6
PER_DRIVER = 6
PER_FOLDER = 24
DRIVERS = ("/usr/lib/cups/driver/openprinting-ppds", "/usr/lib/cups/driver/foomatic-db-compressed-ppds")
PPD_FOLDERS = ("/usr/share/ppd/hplip", "/usr/share/ppd/hp-ppd", "/usr/share/ppd/cupsfilters", "/usr/share/ppd/openprinting")
HP_DRIVER = "/usr/share/cups/drv/hpcups.drv"
NAMED = ("0/ppd/openprinting/Lexmark/Lexmark_C790_Series.ppd", "0/ppd/openprinting/Utax/EU/English/TA2506ci.ppd",
         "0/ppd/openprinting/Epson/epalc190.ppd", "0/ppd/openprinting/Brother/BR5070DN_GPL.ppd",
         "0/ppd/openprinting/Brother/BR5050_2_GPL.ppd", "0/ppd/openprinting/Canon/cnadv400x1g.ppd")
FEATURES = {
    "PickMany": re.compile(rb"^\*OpenUI\s+\*\w+(/[^:]*)?:\s*PickMany", re.M),
    "ManualFeed": re.compile(rb"^\*OpenUI\s+\*ManualFeed\b", re.M),
    "cupsUIConstraints": re.compile(rb"^\*cupsUIConstraints", re.M),
    "CustomPageSize constraint": re.compile(rb"^\*(Non)?UIConstraints:.*\*CustomPageSize", re.M),
    "default that is no choice": re.compile(rb"^\*Default\w+:\s*Unknown", re.M),
}
RUN_BOUND = 240  # seconds, each run of either program


def unpacked(data):
    return gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data


def from_driver(driver, name):
    done = subprocess.run([driver, "cat", name], capture_output=True, timeout=60)
    return name, unpacked(done.stdout) if done.returncode == 0 else b""


def candidates(rng, work):
    """(name, text) of a seeded pick of every source, and the named PPDs."""
    out = []
    for folder in PPD_FOLDERS:
        files = [p for p in sorted(pathlib.Path(folder).rglob("*")) if p.is_file()] if os.path.isdir(folder) else []
        out += [(str(p), unpacked(p.read_bytes())) for p in rng.sample(files, min(PER_FOLDER, len(files)))]
    ppdc = shutil.which("ppdc")
    if ppdc and os.path.exists(HP_DRIVER):
        folder = os.path.join(work, "hpcups")
        subprocess.run([ppdc, "-d", folder, HP_DRIVER], capture_output=True, timeout=120)
        files = sorted(pathlib.Path(folder).glob("*")) if os.path.isdir(folder) else []
        out += [(str(p), unpacked(p.read_bytes())) for p in rng.sample(files, min(PER_FOLDER, len(files)))]
    wanted = []
    for driver in DRIVERS:
        if not os.access(driver, os.X_OK):
            continue
        listing = subprocess.run([driver, "list"], capture_output=True, text=True, timeout=120).stdout
        names = sorted(shlex.split(line)[0] for line in listing.splitlines() if line.strip())
        wanted += [(driver, n) for n in rng.sample(names, min(PER_DRIVER, len(names)))]
        wanted += [(driver, n) for n in names if n.split(":", 1)[-1] in NAMED]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        out += list(pool.map(lambda dn: from_driver(*dn), wanted))
    return [c for c in out if c[1].startswith(b"*PPD-Adobe")]


def choose(pool, rng):
    rng.shuffle(pool)
    chosen, names = [], set()

    def take(name, text):
        if name not in names and len(chosen) < SAMPLE:
            names.add(name)
            chosen.append((name, text))

    for pattern in FEATURES.values():
        for name, text in [c for c in pool if pattern.search(c[1])][:PER_FEATURE]:
            take(name, text)
    for name, text in pool:
        take(name, text)
    return chosen


def run_all(program, paths, env):
    """Lines of the program's output over the paths, in four runs at once."""
    def run(part):
        try:
            return subprocess.run([program] + part, capture_output=True, text=True, env=env, errors="replace",
                                  timeout=RUN_BOUND)
        except subprocess.TimeoutExpired as e:
            out = e.stdout.decode("utf-8", "replace") if isinstance(e.stdout, bytes) else e.stdout or ""
            return subprocess.CompletedProcess(e.cmd, -1, out, "no end within %d s" % RUN_BOUND)

    parts = [paths[i::4] for i in range(4) if paths[i::4]]
    with concurrent.futures.ThreadPoolExecutor(len(parts)) as pool:
        runs = list(pool.map(run, parts))
    return [line for r in runs for line in r.stdout.splitlines()], [r for r in runs if r.returncode or r.stderr.strip()]


def answers(lines):
    out = {}
    for line in lines:
        words = line.split("\t")
        if len(words) == 5:
            out[tuple(words[:4])] = words[4]
    return out


def main():
    probe, reference = sys.argv[1:3]
    started = time.monotonic()
    rng = random.Random(SEED)
    with tempfile.TemporaryDirectory(prefix="qv-probe-sweep-") as work:
        pool = candidates(rng, work)
        if not pool:
            print("no PPD package is installed; skipped")
            return 77
        sample = choose(pool, rng)
        paths, names = [], {}
        for i, (name, text) in enumerate(sample):
            path = os.path.join(work, "%03d.ppd" % i)
            pathlib.Path(path).write_bytes(text)
            paths.append(path)
            names[path] = name
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        probed_lines, probe_faults = run_all(probe, paths, env)
        marked_lines, reference_faults = run_all(reference, paths, env)
    probed, marked = answers(probed_lines), answers(marked_lines)
    faults = [line for line in probed_lines if line.startswith("DIFFERENCE")]
    faults += ["probe checker: status %d\n%s" % (r.returncode, r.stderr[-4000:]) for r in probe_faults
               if r.returncode != 1 or r.stderr.strip()]
    faults += ["reference: status %d\n%s" % (r.returncode, r.stderr[-4000:]) for r in reference_faults]
    if set(probed) != set(marked):
        faults.append("the two programs probed different choices: %d and %d" % (len(probed), len(marked)))
    tally = collections.defaultdict(lambda: [set(), 0, 0, 0])
    for key, answer in marked.items():
        t = tally[key[1]]
        t[0].add(key[0])
        t[1] += 1
        t[2] += answer == "1"
        if key in probed and probed[key] != answer:
            t[3] += 1
            faults.append("DIFFERENCE %s [%s] %s=%s: probe %s, marking %s" % (names[key[0]], key[1], key[2], key[3],
                                                                            probed[key], answer))
    for state, (ppds, n, conflicts, wrong) in sorted(tally.items()):
        print("%-38s %3d PPDs %6d probes %5d in conflict %4d different" % (state, len(ppds), n, conflicts, wrong))
    for feature, pattern in FEATURES.items():
        print("  with %s: %d PPDs" % (feature, sum(1 for _, text in sample if pattern.search(text))))
    print("%d PPDs of %d taken, %.1f s" % (len(sample), len(pool), time.monotonic() - started))
    if faults:
        for path in paths:
            print("%s: %s" % (os.path.basename(path), names[path]))
    for fault in faults[:60]:
        print(fault)
    return 1 if faults else 0


sys.exit(main())
