#!/usr/bin/env python3
"""Prints the print settings of a host run, read with plistlib, one entry a line:
"top KEY=VALUE" for the top level and "model KEY=VALUE" for the model dictionary of the
printer named by the second argument.  Values that are no text print as "<TYPE>"."""
import plistlib
import sys


def show(value):
    return value if isinstance(value, str) else "<%s>" % type(value).__name__


def main():
    with open(sys.argv[1], "rb") as f:
        settings = plistlib.load(f)
    for key, value in settings.items():
        if isinstance(value, dict):
            continue
        print("top %s=%s" % (key, show(value)))
    model = settings.get("ZPX540-1", {}).get(sys.argv[2], {})
    for key, value in model.items():
        print("model %s=%s" % (key, show(value)))


main()
