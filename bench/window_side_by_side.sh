#!/usr/bin/env bash
# The window's save-all beside the command line, on the same captures: the
# window under wine64, pelltrim-cli.exe under the same Wine and the native
# pelltrim-cli, each into a fresh folder, alternated (A B C A B C) so that
# the shared machine's noise falls on all three alike. Then the read calls
# each makes per capture, counted on the capture files' descriptors under
# strace on a small set. A benchmark: it prints figures and checks only that
# every run wrote every file.
#
#   bench/window_side_by_side.sh [WIN64-BUILD] [NATIVE-BUILD]
#
# PELLTRIM_MEASURE_COUNT: captures (default 1000); ROUNDS: rounds (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "${1:-$root/build/win64}" && pwd)
native=$(cd "${2:-$root/build/native}" && pwd)
count=${PELLTRIM_MEASURE_COUNT:-1000}
rounds=${ROUNDS:-3}
run=$root/cmake/wine-run.sh
measure=$win/tests/gui/save_all_measure.exe
cli_exe=$win/cli/pelltrim-cli.exe
cli=$native/cli/pelltrim-cli
for f in "$measure" "$cli_exe" "$cli"; do [ -x "$f" ] || { echo "not built: $f" >&2; exit 1; }; done

work=$(mktemp -d /tmp/pelltrim-side.XXXXXX)
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The Wine prefix and display of the win64 tree's tests.
cd "$win/tests/gui"

now() { date +%s.%N; }
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }
written() { find "$work/out" -maxdepth 1 -name '*.BMP' | wc -l; }

window() {
  PELLTRIM_MEASURE_COUNT=$count PELLTRIM_MEASURE_DIR=$(winpath "$1") PELLTRIM_MEASURE_OUT=$(winpath "$work/out") \
    "$run" "$measure" --gtest_filter=Measure.WindowSaveAllOfAFolder
}
cli_wine() { "$run" "$cli_exe" -o "$(winpath "$work/out")" "$(winpath "$1")"; }
cli_native() { "$cli" -o "$work/out" "$1"; }

mkdir -p "$work/captures"
fresh
window "$work/captures" >/dev/null  # makes the captures, and starts the prefix
[ "$(written)" -eq "$count" ] || { echo "the window wrote $(written) of $count" >&2; exit 1; }

declare -A total
for ((r = 1; r <= rounds; ++r)); do
  for who in window cli_wine cli_native; do
    fresh
    t0=$(now)
    "$who" "$work/captures" >/dev/null 2>&1
    t1=$(now)
    [ "$(written)" -eq "$count" ] || { echo "$who wrote $(written) of $count" >&2; exit 1; }
    total[$who]=$(echo "${total[$who]:-0} + $t1 - $t0" | bc)
    printf 'round %d  %-10s %7.2f s\n' "$r" "$who" "$(echo "$t1 - $t0" | bc)"
  done
done

# Reads per capture: every read, pread and preadv on a descriptor that
# names a capture file (strace -y gives each descriptor's path; under Wine
# the server opens the files and hands the descriptors over), over a small set.
few=20
mkdir -p "$work/few"
for ((i = 0; i < few; ++i)); do cp "$(ls "$work/captures"/*.PDB | sed -n "$((i + 1))p")" "$work/few/"; done
reads() {
  local log=$work/strace.log
  strace -f -qq -y -e trace=read,pread64,readv,preadv,preadv2 -o "$log" "$@" >/dev/null 2>&1 || true
  local n
  n=$(grep -cE '(read|pread64|readv|preadv2?)\([0-9]+<[^>]*\.PDB>' "$log" || true)
  echo "scale=1; $n / $few" | bc
}
fresh
window_reads=$(PELLTRIM_MEASURE_DIR=$(winpath "$work/few") PELLTRIM_MEASURE_OUT=$(winpath "$work/out") \
  reads "$run" "$measure" --gtest_filter=Measure.WindowSaveAllOfAFolder)
fresh
wine_reads=$(reads "$run" "$cli_exe" -o "$(winpath "$work/out")" "$(winpath "$work/few")")
fresh
native_reads=$(reads "$cli" -o "$work/out" "$work/few")

echo
printf 'save-all of %d captures (320 x 480, 16 bits, records of 4,096 bytes), mean of %d rounds:\n' "$count" "$rounds"
for who in window cli_wine cli_native; do
  case $who in
    window) name="window, wine64"; r=$window_reads ;;
    cli_wine) name="pelltrim-cli.exe, wine64"; r=$wine_reads ;;
    cli_native) name="pelltrim-cli, native"; r=$native_reads ;;
  esac
  mean=$(echo "scale=3; ${total[$who]} / $rounds" | bc)
  printf '  %-26s %7.2f s  %6.2f ms/capture  %5s reads/capture\n' "$name" "$mean" \
    "$(echo "scale=3; $mean * 1000 / $count" | bc)" "$r"
done
