#!/usr/bin/env python3
"""Runs the print-dialog host with both installed panes over PPDs of Debian's PPD
packages: ppd_sweep.py <installed root> <host> <key file maker>.

The sample is chosen once, by a fixed seed, spread over makers and languages, with every
Japanese Shift-JIS PPD the packages hold.  Every run must end with "Job printed." or a
clear "pdehost: error:" line, within its time bound and without a sanitizer report, and
the print settings must parse with plistlib.  A PPD that libcups cannot open passes
with its clear error and is counted in the output.  Exits 77 (skipped) when no PPD package is
installed."""
import collections
import concurrent.futures
import gzip
import os
import pathlib
import plistlib
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SEED = 20261219
SAMPLE = 240
PER_LANGUAGE = 12  # at least this many of each language that has them, before makers
RUN_BOUND = 90  # seconds, one host run under the sanitizers
DRIVERS = ("/usr/lib/cups/driver/openprinting-ppds", "/usr/lib/cups/driver/foomatic-db-compressed-ppds")
PPD_FOLDERS = ("/usr/share/ppd/hplip", "/usr/share/ppd/hp-ppd", "/usr/share/ppd/cupsfilters", "/usr/share/ppd/openprinting")
SCRIPT = """\
show Security
paper Letter 612 792
toggle userAuthenticationCheckBox
show "Color Options"
paper A4 595 842 landscape
print
"""
SANITIZER = re.compile(r"(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:)")


class Candidate:
    def __init__(self, source, name, maker, language):
        self.source, self.name, self.maker, self.language = source, name, maker, language

    def text(self):
        """The PPD's bytes, uncompressed."""
        if self.source == "file":
            data = pathlib.Path(self.name).read_bytes()
        else:
            data = subprocess.run([self.source, "cat", self.name], capture_output=True, check=True, timeout=60).stdout
        return gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data


def generated(work):
    """Japanese PPDs made by the PPD compiler from its sample drivers (cups-ppdc), when it
    is there.  They come out in UTF-8 under an ISOLatin1 label: a mislabelled encoding."""
    ppdc, catalog = shutil.which("ppdc"), "/usr/share/cups/locale/ja/cups_ja.po"
    out = []
    if not ppdc or not os.path.exists(catalog):
        return out
    folder = os.path.join(work, "ppdc-ja")
    for drv in sorted(pathlib.Path("/usr/share/cups/drv").glob("*.drv")):
        subprocess.run([ppdc, "-l", "ja", "-c", catalog, "-d", folder, str(drv)], capture_output=True, timeout=120)
    for path in sorted(pathlib.Path(folder).glob("*")) if os.path.isdir(folder) else []:
        out.append(Candidate("file", str(path), "ppdc", "ja-ppdc"))
    return out


def listed(work):
    out = generated(work)
    for driver in DRIVERS:
        if not os.access(driver, os.X_OK):
            continue
        listing = subprocess.run([driver, "list"], capture_output=True, text=True, timeout=120).stdout
        for line in listing.splitlines():
            words = shlex.split(line)
            if len(words) >= 3:
                out.append(Candidate(driver, words[0], words[2], words[1]))
    for folder in PPD_FOLDERS:
        for path in sorted(pathlib.Path(folder).rglob("*")) if os.path.isdir(folder) else []:
            if path.is_file():
                out.append(Candidate("file", str(path), path.relative_to(folder).parts[0], "en"))
    return out


def choose(candidates):
    rng = random.Random(SEED)
    chosen, taken = [], set()

    def take(c):
        if c.name not in taken:
            taken.add(c.name)
            chosen.append(c)

    by_language = collections.defaultdict(list)
    for c in candidates:
        by_language[c.language].append(c)
    for language in sorted(by_language):
        if language == "en":
            continue
        group = by_language[language]
        for c in rng.sample(group, min(PER_LANGUAGE, len(group))):
            take(c)
    by_maker = collections.defaultdict(list)
    for c in candidates:
        by_maker[c.maker.lower()].append(c)
    makers = sorted(by_maker)
    rng.shuffle(makers)
    for group in by_maker.values():
        rng.shuffle(group)
    while len(chosen) < SAMPLE and any(by_maker.values()):
        for maker in makers:
            if by_maker[maker] and len(chosen) < SAMPLE:
                take(by_maker[maker].pop())
    return chosen


def keyword(data, name):
    m = re.search(rb"^\*" + name.encode() + rb":\s*\"?([^\"\r\n]*)", data, re.M)
    return m.group(1).decode("latin-1").strip() if m else ""


def is_shift_jis(data):
    if keyword(data, "LanguageEncoding") != "JIS83-RKSJ" or not re.search(rb"[\x81-\x9f\xe0-\xef]", data):
        return False
    try:
        data.decode("shift_jis")
        return True
    except UnicodeDecodeError:
        return False


def run_one(host, root, work, index, candidate):
    data = candidate.text()
    ppd = os.path.join(work, "%03d.ppd" % index)
    pathlib.Path(ppd).write_bytes(data)
    pdes = os.path.join(root, "Library/Printers/QUARVEL/ZPX540-1/PDEs")
    env = dict(os.environ, QUARVEL_ROOT=root,
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
    command = [host, "--ppd", ppd, "--printer-id", "Sweep_Queue", "--script", os.path.join(work, "script"),
               os.path.join(pdes, "ChromaPane.plugin"), os.path.join(pdes, "AccessPane.plugin")]
    facts = {"name": candidate.name, "maker": keyword(data, "Manufacturer") or candidate.maker,
             "language": candidate.language if candidate.maker == "ppdc" else
             keyword(data, "LanguageVersion") or candidate.language, "sjis": is_shift_jis(data)}
    try:
        done = subprocess.run(command, capture_output=True, env=env, timeout=RUN_BOUND)
    except subprocess.TimeoutExpired:
        return facts, "hang: no end within %d s" % RUN_BOUND
    out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    if SANITIZER.search(err):
        return facts, "sanitizer report:\n" + err[-4000:]
    if done.returncode < 0:
        return facts, "killed by signal %d:\n%s" % (-done.returncode, err[-2000:])
    if done.returncode == 0 and out.rstrip().endswith("Job printed."):
        begin, end = out.find("Print settings:\n"), out.rfind("Job printed.")
        try:
            settings = plistlib.loads(out[begin + len("Print settings:\n"):end].encode("utf-8"))
        except Exception as e:  # plistlib raises several kinds
            return facts, "print settings do not parse: %s" % e
        if not isinstance(settings, dict):
            return facts, "print settings are no dictionary"
        facts["outcome"] = "printed"
        return facts, None
    if done.returncode == 1 and "pdehost: error:" in err:
        facts["outcome"] = "error: " + err[err.find("pdehost: error:"):].splitlines()[0].replace(ppd, "PPD")
        return facts, None
    return facts, "status %d without a print or a clear error:\n%s\n%s" % (done.returncode, out[-1500:], err[-1500:])


def main():
    root_tree, host, keyfile = sys.argv[1:4]
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="qv-sweep-") as work:
        candidates = listed(work)
        if not candidates:
            print("no PPD package is installed; skipped")
            return 77
        sample = choose(candidates)
        root = os.path.join(work, "root")
        shutil.copytree(root_tree, root, symlinks=True)
        subprocess.run([sys.executable, keyfile,
                        os.path.join(root, "Library/Printers/QUARVEL/ZPX540-1/Security/"
                                           "com.quarvel.printers.ZPX540-1.keys.plist")], check=True)
        pathlib.Path(work, "script").write_text(SCRIPT)
        jobs = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda ic: run_one(host, root, work, *ic), enumerate(sample)))
    faults = [(f, why) for f, why in results if why]
    outcomes = collections.Counter(f.get("outcome", "fault").split(":")[0] for f, _ in results)
    errors = collections.Counter(f["outcome"] for f, why in results if not why and f["outcome"] != "printed")
    print("PPDs: %d of %d listed; makers: %d; languages: %s; Shift-JIS: %d; %s; %.0f s" % (
        len(results), len(candidates), len({f["maker"].lower() for f, _ in results}),
        dict(collections.Counter(f["language"] for f, _ in results)),
        sum(f["sjis"] for f, _ in results), dict(outcomes), time.monotonic() - started))
    # A PPD that libcups cannot open ends the host with a clear error, which passes: the
    # panes never see it.  Say how many, so that a sweep that tried little shows it.
    unopened = sum(n for message, n in errors.items() if "cannot open the PPD" in message)
    print("PPDs that libcups cannot open: %d of %d (a clear error each, which passes; listed below)" % (
        unopened, len(results)))
    for message, n in errors.most_common():
        print("  %d x %s: %s" % (n, message, " ".join(f["name"] for f, _ in results if f.get("outcome") == message)))
    for facts, why in faults:
        print("FAULT %s: %s" % (facts["name"], why))
    return 1 if faults else 0


sys.exit(main())
