#!/usr/bin/env bash
# The main job on an embedded default: builds, installs into a temporary root and
# runs the system there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
echo "== the Debian packages the demo needs (tools/deps.sh)"
bash "$here/tools/deps.sh"
build=${QV_DEMO_BUILD:-$here/build-demo}
echo "== configuring the build in $build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF >/dev/null
# The first build takes a while; its own progress shows that it moves.
echo "== building (the first time takes a while)"
cmake --build "$build" -j"$(nproc)"
root=$(mktemp -d /tmp/quarvel-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
echo "== installing into a temporary root"
DESTDIR="$root" cmake --install "$build" >/dev/null
export QUARVEL_ROOT="$root"
echo "== installed tree under $root"
(cd "$root" && find . -type f | sort | sed 's/^\./    /')

echo
echo "== the profile store writes and reads a profile file"
"$build/tools/demo/qv_profile_demo" "$(id -un)"

echo
echo "== the printer: a local SNMP agent serving the colour-profile table"
snmpdir="$root/printer"
mkdir -p "$snmpdir/persist"
cp "$here/tools/demo/printer-table.txt" "$snmpdir/table.txt"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$snmpdir/snmpd.conf" <<CONF
com2sec qvsec 127.0.0.1 glimor
group qvgroup v1 qvsec
view qvview included .1.3.6.1.4.1.47215
access qvgroup "" v1 noauth exact qvview none none
pass_persist .1.3.6.1.4.1.47215 /usr/bin/python3 $here/tests/support/profile_table_agent.py $snmpdir/table.txt
CONF
SNMP_PERSISTENT_DIR="$snmpdir/persist" /usr/sbin/snmpd -f -C -c "$snmpdir/snmpd.conf" -I -smux -m "" -M /dev/null \
  -Lf "$snmpdir/snmpd.log" "udp:127.0.0.1:$port" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  SNMP_PERSISTENT_DIR="$snmpdir/persist" snmpget -v1 -c glimor -t 0.2 -r 0 -m "" "127.0.0.1:$port" \
    .1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1.1.1.1 >/dev/null 2>&1 && break
  sleep 0.1
done
echo "snmpd on 127.0.0.1:$port (the walk's address has no port: the agent's SNMP library is told the default port)"

# ProfileAgent's SNMP library reads its configuration from SNMPCONFPATH, as it
# would on the real machine; here that names the local agent's port.
mkdir -p "$root/agent-snmp"
echo "defaultPort $port" > "$root/agent-snmp/snmp.conf"
helper="$root/Library/Application Support/QUARVEL/ZPX540-1/Helpers/ZPX540-1Helper.app/Contents/MacOS/ZPX540-1Helper"
agent="$root/Library/Printers/QUARVEL/ZPX540-1/Agent/ProfileAgent"

echo
echo "== ProfileAgent, started on its own socket, and the helper relaying requests"
SNMPCONFPATH="$root/agent-snmp" SNMP_PERSISTENT_DIR="$root/agent-snmp" MIBS="" MIBDIRS=/dev/null "$agent" &
pids+=($!)
sock="$root/run/user/$(id -u)/xpc/ProfileAgent.sock"
for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
profile="$root/Library/Printers/QUARVEL/Preferences/com.quarvel.printers.ZPX540-1/$(id -un)-ZPX540-1-profile.plist"
prev="${profile%.plist}.prev.plist"
run() { echo "\$ ZPX540-1Helper $*" | cut -c1-150; "$helper" "$@"; echo; }
run qvPListIsAdminProfile_XPC "$profile"
run qvPListSwapProfile_XPC 2 "$profile" "$prev"
run qvPListExistProfile_XPC "$prev"
run mibwalk_XPC ZPX540-1 "$(id -un)" snmpwalk -Os -c glimor -v 1 127.0.0.1 1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1
echo "the profile file after the walk: new printer profiles in state 2, reported ones kept, unreported ones 1 or 6;"
echo "the printer profile whose file name breaks the file-name rule is not taken:"
"$build/tools/demo/qv_profile_demo" --show "$(id -un)"

echo
echo "== the print dialog with every installed pane (both load; the steps drive the colour pane): the fixture PPD,"
echo "   the printer at lpd://127.0.0.1/queue (the colour pane backs the profile file up and walks the printer"
echo "   when it is shown; its menus list the registered profiles of the file; the user's steps:)"
grep -v '^#' "$here/tools/demo/colour-pane.script" | sed 's/^/    /'
pdehost=$(find "$root" -path '*/bin/pdehost' -type f | head -n 1)
"$pdehost" --ppd "$here/tests/data/ZPX540-1.ppd" --printer-id ZPX540-1_Queue --device-uri lpd://127.0.0.1/queue \
  --script "$here/tools/demo/colour-pane.script"

echo
echo "== one print dialog with both installed panes on the fixture PPD: the colour pane, then the security pane"
keys="$root/Library/Printers/QUARVEL/ZPX540-1/Security/com.quarvel.printers.ZPX540-1.keys.plist"
python3 "$here/tools/demo/keyfile.py" "$keys"
echo "   (a password key file made for this root, fresh material: ${keys#$root}; the user's steps:)"
grep -v '^#' "$here/tools/demo/both-panes.script" | sed 's/^/    /'
pdes="$root/Library/Printers/QUARVEL/ZPX540-1/PDEs"
"$pdehost" --ppd "$here/tests/data/ZPX540-1.ppd" --printer-id ZPX540-1_Queue --device-uri lpd://127.0.0.1/queue \
  --script "$here/tools/demo/both-panes.script" "$pdes/ChromaPane.plugin" "$pdes/AccessPane.plugin" | tee "$root/job.txt"
sed -n '/^<?xml/,/^<\/plist>/p' "$root/job.txt" > "$root/job.plist"

echo
echo "== the printer's side reads the job: names from hexadecimal, passwords decrypted with the key file by openssl"
python3 "$here/tools/demo/printer_side.py" "$root/job.plist" "$keys" ZPX540-1_Queue
