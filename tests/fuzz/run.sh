#!/usr/bin/env bash
# Runs one fuzz target built by build.sh for a bounded time, starting from its kept
# corpus (regression inputs included, each of which runs first).  New inputs go to a
# work copy of the corpus, crashes to the work folder.
# Usage: run.sh <build folder> <target> <seconds> [max input length]
# Exit 77 (skipped) when the targets could not be built for want of clang.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
target=$2
seconds=$3
maxlen=${4:-4096}
binary="$build/$target"
if [ ! -x "$binary" ]; then
  CXX=${QV_FUZZ_CXX:-clang++-14}
  command -v "$CXX" >/dev/null || { echo "no $CXX: fuzzing skipped"; exit 77; }
  echo "$binary was not built"
  exit 1
fi
work="$build/work/$target"
rm -rf "$work"
mkdir -p "$work/corpus"
cp -r "$here/corpus/$target/." "$work/corpus/"
options=(-artifact_prefix="$work/" -error_exitcode=1 -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048
         -print_final_stats=1)
[ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$binary" "${options[@]}" "$work/corpus"
