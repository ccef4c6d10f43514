#!/usr/bin/env bash
# Builds the stored profile-path decoder's fuzzer with clang++-14, libFuzzer and
# AddressSanitizer straight from the sources (the main build uses g++) and runs it.
# Usage: run.sh <source root> <work folder> [seconds]
# Exit 77 (skipped) when clang++-14 or its libFuzzer runtime is missing.
set -euo pipefail
src=$1
work=$2
seconds=${3:-60}

CXX=${QV_FUZZ_CXX:-clang++-14}
command -v "$CXX" >/dev/null || { echo "no $CXX: fuzzing skipped"; exit 77; }
mkdir -p "$work"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$work/probe.cpp"
if ! "$CXX" -fsanitize=fuzzer "$work/probe.cpp" -o "$work/probe" 2>/dev/null; then
  echo "no libFuzzer runtime for $CXX: fuzzing skipped"
  exit 77
fi

mkdir -p "$work/obj" "$work/corpus"
sources=(
  "$src/ChromaPane/Source/QVNibblePath.cpp"
  "$src/platform/sys/QVSys.cpp"
  "$src/tests/ChromaPane/fuzz/nibble_path_fuzzer.cpp"
)
for f in "$src"/platform/cf/*.cpp; do sources+=("$f"); done
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$src/ChromaPane/Source" -I"$src/platform/cf" -I"$src/platform/sys")

pids=()
objs=()
for s in "${sources[@]}"; do
  o="$work/obj/$(echo "$s" | sed "s|^$src/||; s|/|_|g").o"
  objs+=("$o")
  "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$s" -o "$o" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
"$CXX" -fsanitize=fuzzer,address,undefined "${objs[@]}" -lpugixml -licuuc -o "$work/nibble_path_fuzzer"

# Stored paths to start from: a disk path, an odd length, a non-ASCII text.
printf '2?61746131612?646174612?' > "$work/corpus/disk"
printf '2?6174613' > "$work/corpus/odd"
printf '2?\xc3\xa9' > "$work/corpus/latin"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
exec "$work/nibble_path_fuzzer" -artifact_prefix="$work/" -error_exitcode=1 -max_total_time="$seconds" -max_len=2100 -timeout=10 -print_final_stats=1 "$work/corpus"
