#!/usr/bin/env bash
# Builds the stored-value decoders' fuzzer with clang++-14, libFuzzer and AddressSanitizer
# straight from the sources (the main build uses g++) and runs it for a while.
# Usage: run.sh <source root> <work folder> <installed key-file path> [seconds]
# Exit 77 (skipped) when clang++-14 or its libFuzzer runtime is missing.
set -euo pipefail
src=$1
work=$2
keyfile=$3
seconds=${4:-60}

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
  "$src/AccessPane/Source/QVEditText.cpp"
  "$src/AccessPane/Source/QVAesCipher.cpp"
  "$src/AccessPane/Source/QVAccessKeys.cpp"
  "$src/AccessPane/Source/QVTalCrypto.cpp"
  "$src/AccessPane/Source/QVCFUtilities.cpp"
  "$src/platform/sys/QVSys.cpp"
  "$src/tests/AccessPane/crypto_TestKeys.cpp"
  "$src/tests/AccessPane/fuzz/crypto_decode_fuzzer.cpp"
)
for f in "$src"/platform/cf/*.cpp; do sources+=("$f"); done

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       "-DQV_ACCESS_KEY_FILE=\"$keyfile\""
       -I"$src/AccessPane/Source" -I"$src/platform/cf" -I"$src/platform/sys" -I"$src/tests/AccessPane")

pids=()
objs=()
for s in "${sources[@]}"; do
  o="$work/obj/$(echo "$s" | sed "s|^$src/||; s|/|_|g").o"
  objs+=("$o")
  "$CXX" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$s" -o "$o" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

"$CXX" -fsanitize=fuzzer,address,undefined "${objs[@]}" -lpugixml -licuuc -lcrypto -o "$work/crypto_decode_fuzzer"

# A few stored forms to start from: plain hexadecimal, a ciphertext length, odd counts.
printf '\x00616263' > "$work/corpus/plain"
printf '\x00%s' "$(printf 'A%.0s' $(seq 1 64))" > "$work/corpus/cipher64"
printf '\x02616' > "$work/corpus/odd"
printf '\x01%s' "$(printf 'FF%.0s' $(seq 1 256))" > "$work/corpus/last255"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
exec "$work/crypto_decode_fuzzer" -artifact_prefix="$work/" -error_exitcode=1 -max_total_time="$seconds" -max_len=1100 -timeout=10 -print_final_stats=1 "$work/corpus"
