#!/usr/bin/python3
# Serves a table of values to snmpd through its pass_persist protocol, so that the
# tests walk a real agent.  The table lives in a text file named on the command
# line, one value a line: "<numeric OID> <type> <value>" (type as the protocol
# spells it: integer, string, octet with space-separated hex bytes, ...).  The file
# is read again whenever it changes, so a test can swap the table between walks.
import bisect
import os
import sys


def load(path, cache):
    try:
        st = os.stat(path)
    except OSError:
        cache.clear()
        return []
    stamp = st.st_mtime_ns, st.st_size, st.st_ino
    if cache.get("stamp") == stamp:
        return cache["rows"]
    rows = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            parts = line.split(" ", 2)
            if len(parts) < 3:
                parts.append("")
            oid = tuple(int(x) for x in parts[0].strip(".").split("."))
            rows.append((oid, parts[1], parts[2]))
    rows.sort(key=lambda r: r[0])
    cache["stamp"] = stamp
    cache["rows"] = rows
    cache["keys"] = [r[0] for r in rows]
    return rows


def parse_oid(text):
    try:
        return tuple(int(x) for x in text.strip().strip(".").split(".") if x != "")
    except ValueError:
        return None


def answer(row):
    oid, kind, value = row
    sys.stdout.write("." + ".".join(str(x) for x in oid) + "\n" + kind + "\n" + value + "\n")


def main():
    path = sys.argv[1]
    cache = {}
    out = sys.stdout
    for line in sys.stdin:
        command = line.strip()
        if command == "PING":
            out.write("PONG\n")
        elif command in ("get", "getnext"):
            wanted = parse_oid(sys.stdin.readline())
            rows = load(path, cache)
            keys = cache.get("keys", [])
            found = None
            if wanted is not None:
                if command == "get":
                    i = bisect.bisect_left(keys, wanted)
                    if i < len(keys) and keys[i] == wanted:
                        found = rows[i]
                else:
                    i = bisect.bisect_right(keys, wanted)
                    if i < len(keys):
                        found = rows[i]
            if found is None:
                out.write("NONE\n")
            else:
                answer(found)
        elif command == "set":
            sys.stdin.readline()
            sys.stdin.readline()
            out.write("not-writable\n")
        elif command == "":
            continue
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
