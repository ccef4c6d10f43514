#!/usr/bin/python3
# Reads the print settings that the print-dialog host printed (the property list after
# "Print settings:") with plistlib, saves them for a second dialog, and lists the model
# dictionary's and the top level's text entries as "model KEY=VALUE" / "top KEY=VALUE".
import plistlib
import sys

out = open(sys.argv[1], encoding="utf-8").read()
start = out.index("Print settings:\n") + len("Print settings:\n")
end = out.index("</plist>", start) + len("</plist>")
data = out[start:end].encode("utf-8")
settings = plistlib.loads(data)
open(sys.argv[2], "wb").write(data)
model = settings.get("ZPX540-1", {}).get(sys.argv[3], {})
for k, v in sorted(model.items()):
    print("model %s=%s" % (k, v))
for k, v in sorted(settings.items()):
    if isinstance(v, str):
        print("top %s=%s" % (k, v))
