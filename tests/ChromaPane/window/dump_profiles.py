#!/usr/bin/python3
# Prints the occupied records of a profile file, read with the standard library's own
# property-list reader: "TABLE count", then "TABLE i index inMenu class 'file' 'name' location".
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    root = plistlib.load(f)
for name in ("RGB", "SIM", "DST"):
    table = root[name]
    print(name, table["iNum"])
    for i in range(table["iNum"]):
        k = "%04d" % i
        print(name, i, table["IndexOnDevice"]["IndexOnDevice" + k], table["InMenu"]["InMenu" + k],
              table["ProfileClass"]["ProfileClass" + k], repr(table["FileName"]["FileName" + k]),
              repr(table["ProfileName"]["ProfileName" + k]), table["Location"]["Location" + k])
