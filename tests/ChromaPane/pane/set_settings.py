#!/usr/bin/python3
# Writes print settings for a second dialog with plistlib: set_settings.py IN OUT QUEUE
# KEY=VALUE...; each pair goes into the queue's model dictionary and the top level, as
# the pane itself writes them.
import plistlib
import sys

settings = plistlib.load(open(sys.argv[1], "rb"))
model = settings.setdefault("ZPX540-1", {}).setdefault(sys.argv[3], {})
for pair in sys.argv[4:]:
    key, value = pair.split("=", 1)
    model[key] = value
    settings[key] = value
plistlib.dump(settings, open(sys.argv[2], "wb"))
