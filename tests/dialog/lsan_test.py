#!/usr/bin/env python3
"""LeakSanitizer's suppressions, as the tests get them from their environment:
lsan_test.py <probe> <PPD that libcups leaks on> <installed root> <host>.

libcups' own leak in its PPD parser is no report, neither in a program that only opens
the PPD nor in the host with both installed panes; a leak of ours is one, also beside
libcups' leak."""
import os
import re
import subprocess
import sys

REPORT = re.compile(r"ERROR: LeakSanitizer")


def main():
    probe, ppd, root, host = sys.argv[1:5]
    if "suppressions=" not in os.environ.get("LSAN_OPTIONS", ""):
        print("LSAN_OPTIONS names no suppressions: the tests were started without them")
        return 1
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0")
    pdes = os.path.join(root, "Library/Printers/QUARVEL/ZPX540-1/PDEs")
    cases = [
        ("libcups' leak alone", [probe, ppd], False),
        ("a leak of ours", [probe, "--leak"], True),
        ("a leak of ours beside libcups'", [probe, ppd, "--leak"], True),
        ("the host with both panes", [host, "--ppd", ppd, "--printer-id", "Repeat_Queue", "--step", "print",
                                      os.path.join(pdes, "ChromaPane.plugin"), os.path.join(pdes, "AccessPane.plugin")],
         False),
    ]
    failed = 0
    for what, command, reported in cases:
        done = subprocess.run(command, capture_output=True, text=True, env=dict(env, QUARVEL_ROOT=root), timeout=300)
        err = done.stderr
        # The leaks reported, without the table of suppressions used that follows them.
        leaks = err[err.find("ERROR: LeakSanitizer"):].split("Suppressions used:")[0].split("SUMMARY:")[0]
        wrong = None
        if reported:
            if not REPORT.search(err) or done.returncode == 0:
                wrong = "no leak report"
            elif "LeakOfOurOwn" not in leaks:
                wrong = "the report does not name our leak"
            elif "_ppdOpen" in leaks:
                wrong = "libcups' leak is reported beside ours"
        elif REPORT.search(err) or done.returncode != 0:
            wrong = "status %d" % done.returncode
        if command[0] == host and not wrong and not done.stdout.rstrip().endswith("Job printed."):
            wrong = "no job printed"
        print("%s: %s" % (what, wrong or "as expected"))
        if wrong:
            failed += 1
            print(err[-3000:])
    return 1 if failed else 0


sys.exit(main())
