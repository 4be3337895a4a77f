#!/usr/bin/env bash
# Builds Pelltrim for Windows (x86_64) and starts it under wine64, with the
# sample captures generated for it to open (build/samples: captures only).
# Without a display it converts the samples with pelltrim-cli instead. Its
# trees (build/run-native, build/run-win64) are its own: test.sh never
# touches them, nor it test.sh's. Wine says nothing here: its prefix is made
# quietly the first time and its messages go to build/logs/run-wine.log.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

jobs=$(nproc)
native=build/run-native
samples=$PWD/build/samples
out=$PWD/build/samples-out
mkdir -p build/logs

quiet() {  # quiet LOG COMMAND...: the log's tail only when the command fails
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "run.sh: failed: $* (log: $log)" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

echo "Building pelltrim-cli and the sample captures"
quiet build/logs/run-native.log cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DPELLTRIM_TESTS=OFF
quiet build/logs/run-native.log cmake --build "$native" -j"$jobs" --target pelltrim-cli make_samples
# A folder of captures only, made anew, so that what a user browses to is
# the samples and nothing else.
rm -rf "$samples"
quiet build/logs/run-samples.log "$native/samples/make_samples" "$samples"
echo "Samples: $samples"

if [ -n "${DISPLAY:-}" ]; then
  echo "Building Pelltrim.exe (x86_64) in build/run-win64"
  quiet build/logs/run-win64.log cmake -S . -B build/run-win64 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake -DPELLTRIM_TESTS=OFF
  quiet build/logs/run-win64.log cmake --build build/run-win64 -j"$jobs" --target Pelltrim
  # Set before anything of Wine runs: no debug channels, no offer to
  # install Mono or Gecko, no debugger on a crash.
  export WINEPREFIX="$PWD/build/run-win64/wineprefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix (the first start only, under a minute)"
    quiet build/logs/run-wineprefix.log /usr/lib/wine/wine64 wineboot -i
    /usr/lib/wine/wineserver -w
  fi
  echo "Starting Pelltrim. To list the samples, either drop files from"
  echo "  $samples"
  echo "onto the window, or click [Add Folder...], type this into the dialog's"
  echo "folder-name field:"
  echo "  Z:${samples//\//\\}"
  echo "and press OK, then \"Collect Folder Contents !\". The output folder is typed"
  echo "into its box as a Windows path, e.g. Z:${out//\//\\}."
  /usr/lib/wine/wine64 build/run-win64/app/Pelltrim.exe >build/logs/run-wine.log 2>&1 || status=$?
  /usr/lib/wine/wineserver -w
  exit "${status:-0}"
fi

echo "No display: converting the samples with pelltrim-cli instead."
rm -rf "$out"
mkdir -p "$out"
status=0
"$native/cli/pelltrim-cli" --output "$out" "$samples" || status=$?
# The samples hold one damaged capture on purpose: one failure, exit status 1.
collected=$(find "$samples" -maxdepth 1 \( -name 'ZTK*.PDB' -o -name 'ZTK*.BSV' \) | wc -l)
written=$(find "$out" -maxdepth 1 -name '*.BMP' | wc -l)
if [ "$status" -eq 1 ] && [ "$written" -eq $((collected - 1)) ]; then
  echo "As expected: one sample is damaged on purpose, so pelltrim-cli reported one failure (exit status 1)."
  echo "Screenshot.PDB is left out on purpose: a folder contributes only its ZTK*.PDB and ZTK*.BSV files."
  echo "BMP files ($written): $out"
  exit 0
fi
echo "run.sh: unexpected: exit status $status, $written BMP files for $collected captures" >&2
exit 1
