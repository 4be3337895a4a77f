#!/usr/bin/env bash
# Fuzzes capture reading, decoding, BMP and PNG encoding for a bounded time.
#
#   fuzz/run.sh SECONDS [extra libFuzzer options...]
#
# Builds the clang fuzz tree (build/fuzz in the source tree, or
# $PELLTRIM_FUZZ_BUILD), writes the seed captures, runs fuzz_capture for
# SECONDS with memory limits, and exits nonzero on any finding (the input is
# kept under <build>/artifacts). FUZZ_JOBS=N runs N workers side by side.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [libFuzzer options...]" >&2
  exit 2
fi
seconds=$1
shift

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${PELLTRIM_FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLTRIM_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j2 --target fuzz_capture fuzz_seeds >/dev/null

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/artifacts
mkdir -p "$seeds" "$corpus" "$artifacts"
"$build/fuzz/fuzz_seeds" "$seeds" >/dev/null
before=$(find "$artifacts" -type f | wc -l)

options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536
         -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/")
if [ "$jobs" -gt 1 ]; then
  options+=(-jobs="$jobs" -workers="$jobs")
fi

status=0
(cd "$build" && "$build/fuzz/fuzz_capture" "${options[@]}" "$@" "$corpus" "$seeds") || status=$?
after=$(find "$artifacts" -type f | wc -l)
if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
  echo "fuzz_capture: FINDINGS (status $status); inputs in $artifacts" >&2
  exit 1
fi
echo "fuzz_capture: no findings"
