#!/usr/bin/python3
# Lists the occupied records of a profile file with plistlib: "TABLE FILENAME INMENU LOCATION".
import plistlib
import sys

root = plistlib.load(open(sys.argv[1], "rb"))
for table in ("RGB", "SIM", "DST"):
    cls = root.get(table, {})
    names, menus, places = cls.get("FileName", {}), cls.get("InMenu", {}), cls.get("Location", {})
    for i in range(500):
        menu = menus.get("InMenu%04d" % i, 0)
        if menu:
            print(table, names.get("FileName%04d" % i, ""), menu, places.get("Location%04d" % i))
