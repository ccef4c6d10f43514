#!/usr/bin/env python3
"""Writes a password key file for a root, as the driver's installer lays it down:
keyfile.py <path>.  The material is drawn fresh each time; the pane's key record is one
of the table's records, so the passwords are stored encrypted."""
import os
import plistlib
import secrets
import sys


def main():
    path = sys.argv[1]
    identifiers = sorted(secrets.randbelow(4294967294) + 1 for _ in range(8))
    keys = [{"Identifier": i, "SubIdentifier": s, "Material": secrets.token_bytes(20)}
            for i in sorted(set(identifiers)) for s in (1, 2)]
    placement = list(range(20))
    secrets.SystemRandom().shuffle(placement)
    pane = keys[len(keys) // 2]
    settings = {
        "FormatVersion": 1,
        "KeyRecord": {"Identifier": pane["Identifier"], "SubIdentifier": pane["SubIdentifier"]},
        "KeyTemplate": "".join(str(secrets.randbelow(10)) for _ in range(20)),
        "Placement": placement,
        "Keys": keys,
        "EndMaterial": secrets.token_bytes(20),
    }
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        plistlib.dump(settings, f)
    os.chmod(path, 0o644)


main()
