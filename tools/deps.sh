#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config git python3 libgtest-dev libgmock-dev
      libpugixml-dev libicu-dev libssl-dev openssl libsnmp-dev snmpd snmp
      libcups2-dev cups-client libavahi-client-dev libsystemd-dev
      clang-14 libclang-rt-14-dev util-linux avahi-daemon dbus-daemon iproute2
      openprinting-ppds foomatic-db-compressed-ppds printer-driver-hpcups hp-ppd cups-ppdc)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=
  elif command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "deps.sh: these Debian packages are missing: ${missing[*]}" >&2
    echo "deps.sh: there is no sudo here; install them as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
