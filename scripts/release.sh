#!/usr/bin/env bash
# Builds what ships from the commit checked out, as any user (no Wine, no
# root), and packs it:
#   dist/pelltrim-VERSION-windows-x86.zip      Pelltrim.exe and pelltrim-cli.exe
#       (i686, Release, stripped: the build test.sh tests in build/win32),
#       README.txt, LICENSE.txt
#   dist/pelltrim-VERSION-linux-x86_64.tar.gz  pelltrim-cli, its manual page,
#       README.md, LICENSE, in a folder of the archive's name
# The same commit gives the same bytes: the sources are the commit's own
# (exported, so no change that is not committed and no stray file goes in),
# every time in the builds and the archives is the commit's, and nothing of
# the folders or the user that built it stays in them. VERSION is the one in
# CMakeLists.txt's project().
#
# usage: scripts/release.sh [BUILD-DIR]   (default: build/release in the clone)
# PELLTRIM_JOBS=N builds with N jobs (default: every core).
# PELLTRIM_PREFIX=DIR also installs pelltrim-cli (and its manual page) there.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/build/release}
mkdir -p "$out/logs"
out=$(cd "$out" && pwd)
dist=$src/dist
. "$src/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"

if ! commit=$(git -C "$src" rev-parse --verify -q HEAD); then
  echo "release.sh: $src is no git clone with a commit: a release is made from a commit" >&2
  exit 1
fi
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the clone has changes that are not committed (see git status);" \
       "a release is made from the commit alone: commit or stash them, then run it again" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct "$commit")
export TZ=UTC LC_ALL=C

jobs=${PELLTRIM_JOBS:-$(nproc)}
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

# The commit's files alone, in a folder of their own; earlier trees and
# stages go, so that nothing of another commit is packed.
rm -rf "$out/source" "$out/stage" "$out/win32" "$out/linux"
mkdir -p "$out/source" "$out/stage"
git -C "$src" archive --format=tar "$commit" | tar -x -C "$out/source"
tree=$out/source

echo "Building Pelltrim.exe and pelltrim-cli.exe (i686, Release, stripped) in $out/win32"
step win32 cmake -S "$tree" -B "$out/win32" -DCMAKE_BUILD_TYPE=Release -DPELLTRIM_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/toolchain-mingw-i686.cmake"
step win32 cmake --build "$out/win32" -j"$jobs" --target Pelltrim pelltrim-cli
# Linked stripped already: strip would stamp the PE header with the time.
step win32 cmake --install "$out/win32" --prefix "$out/stage/win32"

echo "Building pelltrim-cli (Linux, Release) in $out/linux"
step linux cmake -S "$tree" -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DPELLTRIM_TESTS=OFF -DPELLTRIM_BENCH=OFF \
  ${PELLTRIM_PREFIX:+-DCMAKE_INSTALL_PREFIX="$PELLTRIM_PREFIX"}
step linux cmake --build "$out/linux" -j"$jobs" --target pelltrim-cli
step linux cmake --install "$out/linux" --prefix "$out/stage/linux" --strip
if [ -n "${PELLTRIM_PREFIX:-}" ]; then
  step linux cmake --install "$out/linux"
  echo "Installed pelltrim-cli under $PELLTRIM_PREFIX"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/linux/CMakeCache.txt")
win=$out/stage/win32
linux=$out/stage/linux

# What goes out reports the version it goes out as: each exe's version
# resource (read from its bytes) and the Linux program's --version.
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "release.sh: $1 is \"$3\", not \"$2\"" >&2
    exit 1
  fi
}
for exe in Pelltrim.exe pelltrim-cli.exe; do
  resource=$(python3 "$src/scripts/pe_version.py" "$win/bin/$exe")
  field() { printf '%s\n' "$resource" | sed -n "s/^$1=//p"; }
  check "$exe's fixed file version" "$version.0" "$(field 'FileVersion(fixed)')"
  check "$exe's fixed product version" "$version.0" "$(field 'ProductVersion(fixed)')"
  check "$exe's FileVersion" "$version" "$(field FileVersion)"
  check "$exe's ProductVersion" "$version" "$(field ProductVersion)"
  check "$exe's ProductName" "Pelltrim" "$(field ProductName)"
done
check "pelltrim-cli --version" "pelltrim-cli $version" "$("$linux/bin/pelltrim-cli" --version)"

# Texts for Windows with CR LF line ends, which every Notepad shows.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf "$tree/README.md" "$out/stage/README.txt"
crlf "$tree/LICENSE" "$out/stage/LICENSE.txt"

mkdir -p "$dist"
zip=$dist/pelltrim-$version-windows-x86.zip
folder=pelltrim-$version-linux-x86_64
tgz=$dist/$folder.tar.gz
python3 "$src/scripts/make_archive.py" --time "$SOURCE_DATE_EPOCH" "$zip" \
  "Pelltrim.exe=$win/bin/Pelltrim.exe" "pelltrim-cli.exe=$win/bin/pelltrim-cli.exe" \
  "README.txt=$out/stage/README.txt" "LICENSE.txt=$out/stage/LICENSE.txt"
python3 "$src/scripts/make_archive.py" --time "$SOURCE_DATE_EPOCH" "$tgz" \
  "$folder/pelltrim-cli=$linux/bin/pelltrim-cli" "$folder/pelltrim-cli.1=$linux/share/man/man1/pelltrim-cli.1" \
  "$folder/README.md=$tree/README.md" "$folder/LICENSE=$tree/LICENSE"

size() { stat -c %s "$1"; }
echo "Made from commit $commit (version $version):"
for f in "$zip" "$tgz"; do
  echo "  $f ($(size "$f") bytes, sha256 $(sha256sum "$f" | cut -d' ' -f1))"
done
