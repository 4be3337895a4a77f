#!/usr/bin/env bash
# Builds Pelltrim for Windows (x86_64) and starts it under wine64.
# Without a display it converts the bundled samples with pelltrim-cli instead.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

jobs=$(nproc)
if [ -n "${DISPLAY:-}" ]; then
  cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
        -DPELLTRIM_TESTS=OFF >/dev/null
  cmake --build build/win64 -j"$jobs" --target Pelltrim
  export WINEPREFIX="$PWD/build/win64/wineprefix" WINEDEBUG=-all
  exec /usr/lib/wine/wine64 build/win64/app/Pelltrim.exe
fi

echo "No display: converting the bundled samples with pelltrim-cli instead."
cmake -S . -B build/native -DPELLTRIM_TESTS=OFF >/dev/null
cmake --build build/native -j"$jobs" --target pelltrim-cli samples
mkdir -p build/native/samples-out
build/native/cli/pelltrim-cli --output build/native/samples-out build/native/samples
echo "BMP files are in build/native/samples-out"
