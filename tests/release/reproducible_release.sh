#!/usr/bin/env bash
# scripts/release.sh twice from the commit checked out, in two clones at
# different paths (each with its own build trees), and the archives
# compared byte for byte. Not part of ctest (two release builds take some
# minutes); run it by hand:
#   tests/release/reproducible_release.sh     (PELLTRIM_JOBS=N as for release.sh)
# Exit status 0 when both runs made the same archives.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$src" rev-parse --verify HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelltrim-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

run() {  # run CLONE: a fresh clone of the commit, released
  git clone -q --no-checkout "$src" "$1"
  git -C "$1" checkout -q --detach "$commit"
  echo "release.sh in $1"
  "$1/scripts/release.sh" >"$1.log" 2>&1 || { cat "$1.log"; exit 1; }
}
run "$work/a"
run "$work/second/clone-b"

status=0
for archive in "$work"/a/dist/*; do
  name=$(basename "$archive")
  other=$work/second/clone-b/dist/$name
  if [ ! -f "$other" ]; then
    echo "only the first run made $name"
    status=1
  elif cmp -s "$archive" "$other"; then
    echo "same bytes: $name ($(stat -c %s "$archive") bytes, sha256 $(sha256sum "$archive" | cut -d' ' -f1))"
  else
    echo "DIFFERENT: $name"
    status=1
  fi
done
[ "$(ls "$work/a/dist" | wc -l)" -eq 2 ] || { echo "expected two archives"; status=1; }
exit $status
