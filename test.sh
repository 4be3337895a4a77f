#!/usr/bin/env bash
# Builds every tree and runs every test:
#   build/native   g++: core unit tests, pelltrim-cli, benchmarks (built, not timed here)
#   build/asan     g++ with AddressSanitizer and UndefinedBehaviorSanitizer: core unit tests
#   build/fuzz     clang libFuzzer: a bounded fuzzing run
#   build/i386     g++ -m32, static: core unit tests and pelltrim-cli under qemu-i386
#   build/win64    MinGW-w64 x86_64, Debug: core, GUI and end-to-end tests under wine64 in Xvfb
#   build/win32    MinGW-w64 i686, Release, stripped: the shipped Pelltrim.exe and its
#                  core, GUI and end-to-end tests under 32-bit Wine through qemu-i386
# These trees belong to this command (run.sh has its own). A line per tree,
# then the last line "N passed, M failed, K skipped", counting test cases.
set -u
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1

jobs=$(nproc)
fuzz_seconds=${PELLTRIM_FUZZ_SECONDS:-60}
passed=0
failed=0
skipped=0
summary=()
log_dir=build/logs
mkdir -p "$log_dir"
start_all=$SECONDS
# PELLTRIM_TREES="i386 win32" runs some trees only (the last line then counts those).
trees=" ${PELLTRIM_TREES:-native asan fuzz i386 win64 win32} "
want() { [[ $trees == *" $1 "* ]]; }

# tree_line TREE PASSED FAILED SKIPPED: a tree's line.
tree_line() {
  local line="$1: $2 passed, $3 failed"
  [ "$4" -gt 0 ] && line+=", $4 skipped"
  echo "$line"
}

# record TREE PASSED FAILED SKIPPED SECONDS: says a tree's line and keeps its
# counts for the summary (the trees run in two lanes, see below).
record() {
  tree_line "$1" "$2" "$3" "$4"
  echo "$2 $3 $4 $5" >"$log_dir/$1.counts"
}

# tally TREE: adds a recorded tree's counts to the summary.
tally() {
  local c
  read -r -a c <"$log_dir/$1.counts" 2>/dev/null || c=(0 1 0 0)
  passed=$((passed + c[0]))
  failed=$((failed + c[1]))
  skipped=$((skipped + c[2]))
  summary+=("$(tree_line "$1" "${c[@]:0:3}") (${c[3]} s)")
}

# build TREE CONFIGURE-ARGS...: configure and build; false on failure.
build() {
  local name=$1
  shift
  echo "== build $name"
  if cmake -S . -B "build/$name" -DPELLTRIM_WERROR=ON "$@" >"$log_dir/configure-$name.log" 2>&1 &&
     cmake --build "build/$name" -j"$jobs" >"$log_dir/build-$name.log" 2>&1; then
    return 0
  fi
  echo "FAILED: build $name (logs: $log_dir/configure-$name.log, $log_dir/build-$name.log)"
  tail -n 40 "$log_dir/configure-$name.log" "$log_dir/build-$name.log"
  return 1
}

# run_tests TREE [CTEST-ARGS...]: runs a tree's CTest tests; counts GoogleTest
# cases one by one.
run_tests() {
  local name=$1 dir=build/$1
  shift
  local log=$log_dir/ctest-$name.log junit=$PWD/$dir/ctest-junit.xml
  echo "== test $name"
  rm -rf "$dir/test-results" "$junit"
  (cd "$dir" && ctest --output-on-failure -j1 --timeout 1800 --output-junit "$junit" "$@") >"$log" 2>&1
  grep -E '^ *[0-9]+/[0-9]+ Test' "$log" || true
  if grep -q 'No tests were found' "$log" || [ ! -f "$junit" ]; then
    echo "FAILED: $name has no tests or ctest did not finish (log: $log)"
    tail -n 20 "$log"
    counts=(0 1 0)
    return
  fi
  local out
  out=$(python3 scripts/count_results.py "$junit" "$dir/test-results")
  echo "$out" | sed '$d'
  read -r -a counts <<<"$(echo "$out" | tail -n 1)"
  if [ "${counts[1]}" -gt 0 ]; then
    echo "(log: $log)"
    grep -E '^\[  FAILED  \]|\*\*\*' "$log" | head -n 40
  fi
}

# tree NAME CONFIGURE-ARGS...: build a tree, run its tests, record its line.
tree() {
  local name=$1 t0=$SECONDS
  shift
  if build "$name" -DPELLTRIM_TESTS=ON "$@"; then
    run_tests "$name"
  else
    counts=(0 1 0)
  fi
  record "$name" "${counts[@]}" $((SECONDS - t0))
}

# The shipped build. Its tests need 32-bit Wine through qemu-i386 (set up once
# as root by scripts/wine32-setup.sh); where that cannot be, they are built
# and counted as skipped, never as passed. Its programs start through a wine64
# of its own that finds the 32-bit loader and preloader beside itself (the
# system's wine64 is left as it is, so the other trees run meanwhile).
#
# The preloader keeps the low 1.6 GB free for Windows, unless the process's
# stack already lies there: qemu-i386 puts a stack of up to 128 MB right
# below the preloader's first segment (0x08048000), where the preloader then
# gives up that range and a process can map only some 100 MB. A larger stack
# goes to the top of the 4 GB. Wine then reserves everything above 2 GB but
# the stack, 64 KB at a time where the stack lies, and under this qemu every
# such try costs a millisecond or more: some 15 seconds at each 32-bit start
# with a 130 MB stack, unless scripts/wine32-stack.c is preloaded (it fails
# those tries at once; a start then takes a second or two).
win32_tree() (
  t0=$SECONDS
  if build win32 -DPELLTRIM_TESTS=ON -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
       -DCMAKE_BUILD_TYPE=Release; then
    echo "== 32-bit Wine"
    # PELLTRIM_WIN32_TESTS, when set, is a ctest -R pattern for this tree.
    if wine32_env=$(scripts/wine32-setup.sh 2>"$log_dir/wine32-setup.log") && eval "$wine32_env"; then
      export PELLTRIM_WINE_LOADER QEMU_LD_PREFIX PELLTRIM_WINE32_PRELOAD QEMU_STACK_SIZE=130M
      # One prefix for all of this tree's tests: under emulation a new one
      # takes minutes, so the end-to-end test shares it too.
      export PELLTRIM_WINEPREFIX=$PWD/build/win32/wineprefix
      # A 32-bit program may take a minute to start under qemu on a busy machine.
      export PELLTRIM_WINE_START_SECONDS=240
      # Under qemu a 32-bit process keeps to one thread: the tests that need
      # a second one say they are skipped.
      export PELLTRIM_ONE_THREAD=1 PELLTRIM_JOBS=1
      # Displays of their own, apart from the other trees' running meanwhile.
      export PELLTRIM_XVFB_SERVERNUM=300
      run_tests win32 -R "${PELLTRIM_WIN32_TESTS:-.}"
      WINEPREFIX=$PELLTRIM_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
    else
      cat "$log_dir/wine32-setup.log"
      echo "32-bit Wine is not available here: the win32 tree's tests are skipped (not passed)."
      n=$(cd build/win32 && ctest -N | sed -nE 's/^Total Tests: ([0-9]+)/\1/p')
      counts=(0 0 "${n:-0}")
    fi
  else
    counts=(0 1 0)
  fi
  record win32 "${counts[@]}" $((SECONDS - t0))
)

# The fuzz tree instruments the core only; fuzz/run.sh builds its two targets.
# A bounded run counts as one case.
fuzz_tree() {
  local t0=$SECONDS
  echo "== fuzz ($fuzz_seconds s)"
  if cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLTRIM_FUZZ=ON \
       -DPELLTRIM_WERROR=ON -DPELLTRIM_MAX_RASTER_PIXELS=1000000 >"$log_dir/fuzz.log" 2>&1 &&
     PELLTRIM_FUZZ_BUILD="$PWD/build/fuzz" fuzz/run.sh "$fuzz_seconds" >>"$log_dir/fuzz.log" 2>&1; then
    record fuzz 1 0 0 $((SECONDS - t0))
  else
    echo "FAILED: fuzz (log: $log_dir/fuzz.log)"
    tail -n 40 "$log_dir/fuzz.log"
    record fuzz 0 1 0 $((SECONDS - t0))
  fi
}

run_tree() {
  case $1 in
    native) tree native -DCMAKE_BUILD_TYPE=Release ;;
    asan) tree asan -DCMAKE_BUILD_TYPE=Debug -DPELLTRIM_SANITIZE=ON -DPELLTRIM_BENCH=OFF ;;
    fuzz) fuzz_tree ;;
    # Under qemu-i386 a process keeps to one thread (a second thread's start
    # takes the first one's thread block): pelltrim-cli's picture work too,
    # and the tests that need threads say they are skipped.
    i386) (export PELLTRIM_ONE_THREAD=1 PELLTRIM_JOBS=1
           tree i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    # Unoptimised, with assertions: it compiles in half the time of an
    # optimised build, and the Windows code is built optimised in the
    # 32-bit tree anyway.
    win64) tree win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug ;;
    win32) win32_tree ;;
  esac
}

# Two lanes, one per core, balanced by what each tree took here: the 32-bit
# tree (its tests mostly on one core, under qemu), then i386 and fuzz, in
# the background; native, asan and win64 in the foreground. The background
# lane's lines come after the foreground's; the summary is in tree order.
lane_trees="win32 i386 fuzz"
main_trees="native asan win64"
lane_pid=
stop_lane() {
  if [ -n "$lane_pid" ]; then
    pkill -TERM -P "$lane_pid" 2>/dev/null
    kill "$lane_pid" 2>/dev/null
    WINEPREFIX=$PWD/build/win32/wineprefix /usr/lib/wine/wineserver -k 2>/dev/null
  fi
}
trap 'stop_lane; exit 130' INT
trap 'stop_lane; exit 143' TERM
rm -f "$log_dir"/*.counts
(
  for t in $lane_trees; do
    if want "$t"; then run_tree "$t"; fi
  done
) >"$log_dir/lane.out" 2>&1 &
lane_pid=$!

for t in $main_trees; do
  if want "$t"; then run_tree "$t"; fi
done
wait "$lane_pid"
lane_pid=
cat "$log_dir/lane.out"
for t in native asan fuzz i386 win64 win32; do
  if want "$t"; then tally "$t"; fi
done
if [ -f build/win32/app/Pelltrim.exe ]; then
  echo "shipped: build/win32/app/Pelltrim.exe, $(stat -c %s build/win32/app/Pelltrim.exe) bytes"
fi

echo "== summary ($((SECONDS - start_all)) s)"
printf '%s\n' "${summary[@]}"
[ "$skipped" -gt 0 ] && echo "$skipped skipped (not counted as passed)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
