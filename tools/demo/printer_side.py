#!/usr/bin/env python3
"""Reads a job's security entries as the printer's side does: printer_side.py
<print settings> <key file> <printer id>.  Names are hexadecimal UTF-8; passwords are
AES-256-CBC under the key record's context, key and vector derived and the cipher run by
the openssl command line, so a reader other than the pane's own code reads them."""
import plistlib
import subprocess
import sys

PREFIX = "com.quarvel.printers.ZPX540-1."


def openssl(args, data):
    return subprocess.run(["openssl"] + args, input=data, capture_output=True, check=True).stdout


def context_of(keys):
    record = keys["KeyRecord"]
    for r in keys["Keys"]:
        if r["Identifier"] == record["Identifier"] and r["SubIdentifier"] == record["SubIdentifier"]:
            material = r["Material"]
            break
    else:
        material = keys["EndMaterial"]
    context = bytearray(20)
    for i, p in enumerate(keys["Placement"]):
        context[p] = material[i]
    return bytes(context)


def decrypt(stored, context):
    if not stored:
        return "(none stored)"
    key = openssl(["dgst", "-sha256", "-binary"], context[:10]).hex()
    iv = openssl(["dgst", "-sha256", "-binary"], context[10:])[:16].hex()
    plain = openssl(["enc", "-d", "-aes-256-cbc", "-nopad", "-K", key, "-iv", iv], bytes.fromhex(stored))
    # The pane pads with k bytes of value k - 1.
    return plain[: len(plain) - plain[-1] - 1].decode("utf-8")


def main():
    with open(sys.argv[1], "rb") as f:
        settings = plistlib.load(f)
    with open(sys.argv[2], "rb") as f:
        context = context_of(plistlib.load(f))
    model = settings.get("ZPX540-1", {}).get(sys.argv[3], {})
    for option in ("PrintModeZPX540", "QVAuthenticationZPX540", "QVSectionManagementZPX540"):
        print("  %s: %s" % (option, model.get(option, "(not set)")))
    print("  user type: %s" % model.get(PREFIX + "userType", "(not set)"))
    for name in ("userName", "sectionName", "loginName"):
        value = model.get(PREFIX + name, "")
        shown = bytes.fromhex(value).decode("utf-8") if name != "loginName" else value
        print("  %s: %s  (stored %s)" % (name, shown or "(none)", value or "\"\""))
    for name in ("secureKey", "userKey", "sectionKey"):
        value = model.get(PREFIX + name, "")
        print("  %s: %s  (stored %s)" % (name, decrypt(value, context), value or "\"\""))


main()
