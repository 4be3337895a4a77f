#!/usr/bin/env bash
# Builds every tree and runs every test:
#   build/native   g++: core unit tests, pelltrim-cli, benchmarks (built, not timed here)
#   build/asan     g++ with AddressSanitizer and UndefinedBehaviorSanitizer: core unit tests
#   build/fuzz     clang libFuzzer: a bounded fuzzing run
#   build/win64    MinGW-w64 x86_64: core, GUI and end-to-end tests under wine64 in Xvfb
#   build/win32    MinGW-w64 i686: the shipped Pelltrim.exe, compiled and linked only
# Ends with one line: "N passed, M failed", over everything it ran.
set -u
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1

jobs=$(nproc)
fuzz_seconds=${PELLTRIM_FUZZ_SECONDS:-60}
passed=0
failed=0
log_dir=build/logs
mkdir -p "$log_dir"

step() {  # step NAME COMMAND...: one pass or failure
  echo "== $1"
  local name=$1
  shift
  if "$@" >"$log_dir/$name.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name (log: $log_dir/$name.log)"
    tail -n 40 "$log_dir/$name.log"
  fi
}

tree() {  # tree NAME CONFIGURE-ARGS...: configure and build; false on failure
  local name=$1
  shift
  echo "== build $name"
  if cmake -S . -B "build/$name" -DPELLTRIM_WERROR=ON "$@" >"$log_dir/configure-$name.log" 2>&1 &&
     cmake --build "build/$name" -j"$jobs" >"$log_dir/build-$name.log" 2>&1; then
    passed=$((passed + 1))
    return 0
  fi
  failed=$((failed + 1))
  echo "FAILED: build $name"
  tail -n 40 "$log_dir/configure-$name.log" "$log_dir/build-$name.log"
  return 1
}

ctest_tree() {  # counts each CTest test as one pass or failure
  local name=$1
  echo "== ctest $name"
  (cd "build/$name" && ctest --output-on-failure -j1 --timeout 1800) 2>&1 | tee "$log_dir/ctest-$name.log" |
    grep -E '^ *[0-9]+/[0-9]+ Test|tests passed|Failed|\*\*\*' || true
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log_dir/ctest-$name.log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    echo "FAILED: ctest $name did not finish"
    return
  fi
  local total bad
  total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
  bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

tree native -DCMAKE_BUILD_TYPE=Release && ctest_tree native
tree asan -DCMAKE_BUILD_TYPE=Debug -DPELLTRIM_SANITIZE=ON -DPELLTRIM_BENCH=OFF && ctest_tree asan
# The fuzz tree instruments the core only; fuzz/run.sh builds its two targets.
fuzz_tree() {
  cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLTRIM_FUZZ=ON \
    -DPELLTRIM_WERROR=ON -DPELLTRIM_MAX_RASTER_PIXELS=1000000 &&
    PELLTRIM_FUZZ_BUILD="$PWD/build/fuzz" fuzz/run.sh "$fuzz_seconds"
}
step fuzz fuzz_tree
tree win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake && ctest_tree win64
tree win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DPELLTRIM_TESTS=OFF

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
