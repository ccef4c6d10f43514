#!/usr/bin/env bash
# Configures and builds the decoders' fuzz targets (clang/ folder) with clang++-14,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, apart from the main
# build.  Usage: build.sh <build folder>.  Exit 77 (skipped) without clang++-14 or its
# libFuzzer runtime.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
CXX=${QV_FUZZ_CXX:-clang++-14}
CC=${QV_FUZZ_CC:-clang-14}
command -v "$CXX" >/dev/null && command -v "$CC" >/dev/null || { echo "no $CXX: fuzzing skipped"; exit 77; }
mkdir -p "$build"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$build/probe.cpp"
if ! "$CXX" -fsanitize=fuzzer "$build/probe.cpp" -o "$build/probe" 2>/dev/null; then
  echo "no libFuzzer runtime for $CXX: fuzzing skipped"
  exit 77
fi
cmake -S "$here/clang" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="$CC" >/dev/null
cmake --build "$build" -j4
