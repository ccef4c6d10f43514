#!/usr/bin/python3
# Stands at the helper application's path in tests: records every command it is
# started with and prints the reply the test's configuration names for it.
import json
import os
import sys

log = os.environ["QV_FAKE_HELPER_LOG"]
with open(log, "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\n")
name = sys.argv[1] if len(sys.argv) > 1 else ""
calls = sum(1 for line in open(log) if json.loads(line)[:1] == [name])
try:
    config = json.load(open(os.environ["QV_FAKE_HELPER_CONFIG"]))
except (KeyError, OSError):
    config = {}
reply = config.get(name, name + "=TRUE")
if isinstance(reply, list):
    reply = reply[min(calls, len(reply)) - 1]
if reply.startswith("hex:"):
    # raw bytes, for output that is no UTF-8
    sys.stdout.buffer.write(bytes.fromhex(reply[4:]))
else:
    sys.stdout.write(reply)
