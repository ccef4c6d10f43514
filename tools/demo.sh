#!/usr/bin/env bash
# The main job on an embedded default: builds, installs into a temporary root and
# runs the system there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh"
build=${QV_DEMO_BUILD:-$here/build-demo}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
root=$(mktemp -d /tmp/quarvel-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
DESTDIR="$root" cmake --install "$build" >/dev/null
export QUARVEL_ROOT="$root"
echo "== installed tree under $root"
(cd "$root" && find . -type f | sort | sed 's/^\./    /')

echo
echo "== the profile store writes and reads a profile file"
"$build/tools/demo/qv_profile_demo" "$(id -un)"
