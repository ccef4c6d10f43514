#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config git python3 libgtest-dev libgmock-dev
      libpugixml-dev libicu-dev libssl-dev openssl libsnmp-dev snmpd snmp
      libcups2-dev cups-client libavahi-client-dev libsystemd-dev
      clang-14 libclang-rt-14-dev util-linux avahi-daemon dbus-daemon iproute2)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
