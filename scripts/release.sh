#!/usr/bin/env bash
# Builds what ships, without tests, as any user: Pelltrim.exe (i686, Release,
# stripped: the same build test.sh tests in build/win32) with pelltrim-cli.exe
# beside it, and pelltrim-cli for Linux. No Wine, no root.
#
# usage: scripts/release.sh [BUILD-DIR]   (default: build/release in the clone)
# PELLTRIM_PREFIX=DIR also installs pelltrim-cli (and its manual page) there.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build/release}
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)
. "$src/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"

jobs=$(nproc)
step() {  # step NAME COMMAND...: the log's tail only when the command fails
  local log=$out/logs/$1.log
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "release.sh: failed: $* (log: $log)" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}
rm -f "$out"/logs/*.log

echo "Building Pelltrim.exe and pelltrim-cli.exe (i686, Release, stripped) in $out/win32"
step win32 cmake -S "$src" -B "$out/win32" -DCMAKE_BUILD_TYPE=Release -DPELLTRIM_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-i686.cmake"
step win32 cmake --build "$out/win32" -j"$jobs" --target Pelltrim pelltrim-cli

echo "Building pelltrim-cli (Linux, Release) in $out/linux"
step linux cmake -S "$src" -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DPELLTRIM_TESTS=OFF -DPELLTRIM_BENCH=OFF \
  ${PELLTRIM_PREFIX:+-DCMAKE_INSTALL_PREFIX="$PELLTRIM_PREFIX"}
step linux cmake --build "$out/linux" -j"$jobs" --target pelltrim-cli
if [ -n "${PELLTRIM_PREFIX:-}" ]; then
  step linux cmake --install "$out/linux"
  echo "Installed pelltrim-cli under $PELLTRIM_PREFIX"
fi

size() { stat -c %s "$1"; }
echo "Pelltrim.exe:     $out/win32/app/Pelltrim.exe ($(size "$out/win32/app/Pelltrim.exe") bytes)"
echo "pelltrim-cli.exe: $out/win32/cli/pelltrim-cli.exe ($(size "$out/win32/cli/pelltrim-cli.exe") bytes)"
echo "pelltrim-cli:     $out/linux/cli/pelltrim-cli ($(size "$out/linux/cli/pelltrim-cli") bytes)"
