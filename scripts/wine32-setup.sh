#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable here, for the i686 tree's tests:
#   1. qemu-i386 registered in binfmt_misc (this kernel runs no 32-bit code
#      itself), so that every i386 ELF program starts through it;
#   2. Debian's 32-bit Wine unpacked into a private root (nothing i386 gets
#      installed: a real wine32:i386 would upgrade dozens of 64-bit packages);
#   3. a loader folder of its own: wine64 runs a 32-bit program, and sets up
#      a prefix's 32-bit side, only when it finds the 32-bit loader (and its
#      preloader) beside itself, where it really lies (/proc/self/exe). So
#      the folder holds a copy of wine64 with the root's loader beside it,
#      and the links by which wine64 finds its libraries and data from
#      there. The system's /usr/lib/wine stays as it is: a wine64 started
#      from there still gets no slow 32-bit side, and both run at once;
#   4. beside it, scripts/wine32-stack.c built for LD_PRELOAD: it spares each
#      32-bit start some 30 seconds of futile address-space reservation
#      under this qemu (the file says how). Without a 32-bit compiler the
#      programs still run, only slower.
# Every Wine run through that loader needs QEMU_LD_PREFIX=ROOT, and
# LD_PRELOAD=PELLTRIM_WINE32_PRELOAD where that is printed.
#
# usage: scripts/wine32-setup.sh [--check]
# Prints the lines to set (PELLTRIM_WINE_LOADER, the wine64 to start,
# QEMU_LD_PREFIX and PELLTRIM_WINE32_PRELOAD), shell-quoted, on success.
# Exit status: 0 ready; 3 cannot be set up here (not root, no binfmt_misc);
# 1 a step failed. --check only tells whether everything is in place.
# Idempotent and quick once done; the root lives outside the clone
# (PELLTRIM_WINE32_CACHE, by default ~/.cache/pelltrim/wine32) so that every
# clone on the machine shares one download.
set -eu
cache=${PELLTRIM_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelltrim/wine32}
root=$cache/root
loader_dir=$cache/loader
here=$(cd "$(dirname "$0")" && pwd)
stack_source=$here/wine32-stack.c
# $LIB is the loader's own: lib/i386-linux-gnu or lib/x86_64-linux-gnu.
preload='/preload/$LIB/libpelltrim-stack.so'
binfmt=/proc/sys/fs/binfmt_misc
# The standard i386 ELF magic and mask (executables and shared objects).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# Bumped when the set of unpacked packages changes, so that old roots are redone.
root_version=1

say() { echo "wine32-setup: $*" >&2; }

binfmt_ready() {
  [ -f "$binfmt/status" ] || return 1
  local f
  for f in "$binfmt"/*; do
    [ -f "$f" ] && [ "$f" != "$binfmt/status" ] && [ "$f" != "$binfmt/register" ] || continue
    grep -q '^enabled' "$f" && grep -q '^magic 7f454c46010101000000000000000000020003' "$f" && return 0
  done
  return 1
}

root_ready() {
  [ "$(cat "$root/.pelltrim-root" 2>/dev/null)" = "$root_version" ] &&
    [ -x "$root/usr/lib/wine/wine" ] && [ -e "$root/usr/lib/wine/wine-preloader" ]
}

loader_ready() {
  [ -x "$loader_dir/lib/wine/wine64" ] && cmp -s /usr/lib/wine/wine64 "$loader_dir/lib/wine/wine64" &&
    [ -e "$loader_dir/lib/wine/wine" ] && [ -e "$loader_dir/lib/wine/wine-preloader" ] &&
    [ -e "$loader_dir/lib/x86_64-linux-gnu/wine" ] && [ -d "$loader_dir/share/wine" ] &&
    cmp -s "$stack_source" "$loader_dir/preload/wine32-stack.c" &&
    [ "$(readlink "$root/usr/lib/wine/wine64")" = "$loader_dir/lib/wine/wine64" ]
}

# wine64 looks for its libraries in ../x86_64-linux-gnu/wine, its data in
# ../../share/wine and its server beside itself; wine64 is copied, not
# linked, because it goes by its real path.
make_loader() {
  rm -rf "$loader_dir.new"
  mkdir -p "$loader_dir.new/lib/wine"
  cp /usr/lib/wine/wine64 "$loader_dir.new/lib/wine/wine64"
  ln -s /usr/lib/wine/wineserver64 "$loader_dir.new/lib/wine/wineserver"
  ln -s "$root/usr/lib/wine/wine" "$loader_dir.new/lib/wine/wine"
  ln -s "$root/usr/lib/wine/wine-preloader" "$loader_dir.new/lib/wine/wine-preloader"
  ln -s /usr/lib/x86_64-linux-gnu "$loader_dir.new/lib/x86_64-linux-gnu"
  ln -s /usr/share "$loader_dir.new/share"
  local p=$loader_dir.new/preload
  mkdir -p "$p/lib/i386-linux-gnu" "$p/lib/x86_64-linux-gnu"
  cp "$stack_source" "$p/wine32-stack.c"
  if ! { gcc -m32 -O2 -shared -fPIC "$stack_source" -o "$p/lib/i386-linux-gnu/libpelltrim-stack.so" -ldl &&
         gcc -O2 -shared -fPIC "$stack_source" -o "$p/lib/x86_64-linux-gnu/libpelltrim-stack.so"; }; then
    say "cannot build the start-up helper (gcc -m32, Debian package gcc-multilib): 32-bit starts stay slow"
    rm -rf "$p/lib"
  fi
  rm -rf "$loader_dir"
  mv "$loader_dir.new" "$loader_dir"
  # A 32-bit process finds the 64-bit loader beside its own, in the root: a
  # 32-bit program starts a 64-bit one through it.
  ln -sfn "$loader_dir/lib/wine/wine64" "$root/usr/lib/wine/wine64"
}

print_env() {
  printf 'PELLTRIM_WINE_LOADER=%q\n' "$loader_dir/lib/wine/wine64"
  printf 'QEMU_LD_PREFIX=%q\n' "$root"
  if [ -f "$loader_dir/preload/lib/i386-linux-gnu/libpelltrim-stack.so" ]; then
    printf 'PELLTRIM_WINE32_PRELOAD=%q\n' "$loader_dir$preload"
  fi
}

# Earlier versions linked the loader into /usr/lib/wine itself for a run;
# such a link left by an interrupted run would slow every new wine64 prefix.
for link in /usr/lib/wine/wine /usr/lib/wine/wine-preloader; do
  if [ -L "$link" ] && [[ $(readlink "$link") == "$root"/* ]]; then
    rm -f "$link" 2>/dev/null || true
  fi
done

if [ "${1:-}" = "--check" ]; then
  binfmt_ready && root_ready && loader_ready && print_env && exit 0
  exit 3
fi

if binfmt_ready && root_ready; then
  # Needs no root: the folder is the caller's.
  loader_ready || make_loader
  print_env
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  say "needs root once (binfmt_misc registration and the 32-bit Wine root); run it as root"
  exit 3
fi
if [ ! -x /usr/bin/qemu-i386 ]; then
  say "qemu-i386 is missing (Debian package qemu-user)"
  exit 1
fi

# --- 1. binfmt_misc
if ! binfmt_ready; then
  if [ ! -f "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || {
      say "cannot mount binfmt_misc on $binfmt"
      exit 3
    }
  fi
  # F: the interpreter is opened now, so it is found from any root.
  echo ":pelltrim-i386:M::$magic:$mask:/usr/bin/qemu-i386:F" >"$binfmt/register" 2>/dev/null || {
    say "cannot register qemu-i386 in binfmt_misc"
    exit 3
  }
  binfmt_ready || { say "qemu-i386 registration did not take"; exit 3; }
fi

# --- 2. the private 32-bit Wine root
if ! root_ready; then
  debs=$cache/debs
  mkdir -p "$debs"
  rm -f "$debs"/*.deb
  # A private apt state that knows i386: the system's architectures, lists and
  # locks stay as they are (other apt runs on this machine are not disturbed).
  apt_state=$cache/apt
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  apt_opts=(-o "APT::Architectures::=amd64" -o "APT::Architectures::=i386"
    -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
    -o "Dir::State::extended_states=$apt_state/extended_states"
    -o "Debug::NoLocking=1")
  say "fetching the i386 package lists"
  apt-get "${apt_opts[@]}" update -qq >/dev/null
  # Every i386 package that the three need, recursively (alternatives included).
  mapfile -t wanted < <(apt-cache "${apt_opts[@]}" depends --recurse --no-recommends --no-suggests \
      --no-conflicts --no-breaks --no-replaces --no-enhances \
      wine32:i386 wine32-preloader:i386 libwine:i386 libz-mingw-w64 |
    sed -nE 's/^ *(\|?(Pre)?Depends: )?<?([a-z0-9][a-z0-9.+-]*)(:i386|:any)?>?$/\3/p; s/^ *\|?(Pre)?Depends: ([a-z0-9][a-z0-9.+-]*)(:i386|:any)?$/\2/p' |
    sort -u)
  # Architecture-independent packages come as they are; the rest as i386.
  mapfile -t pkgs < <(
    {
      apt-cache "${apt_opts[@]}" show --no-all-versions "${wanted[@]/%/:i386}" 2>/dev/null
      apt-cache "${apt_opts[@]}" show --no-all-versions "${wanted[@]}" 2>/dev/null
    } | awk '/^Package: /{p=$2} /^Architecture: /{
        if ($2 == "i386") print p ":i386"; else if ($2 == "all") print p }' | sort -u)
  say "downloading ${#pkgs[@]} packages into $debs"
  (cd "$debs" && apt-get "${apt_opts[@]}" download -qq "${pkgs[@]}" >/dev/null)
  say "unpacking into $root"
  rm -rf "$root.new"
  mkdir -p "$root.new"
  for d in "$debs"/*.deb; do
    dpkg-deb -x "$d" "$root.new"
  done
  # libwine's one install step: its zlib DLLs are made from libz-mingw-w64's,
  # marked as Wine builtin DLLs.
  for pe in i386-windows:i686-w64-mingw32 x86_64-windows:x86_64-w64-mingw32; do
    wine_dir=$root.new/usr/lib/i386-linux-gnu/wine/${pe%%:*}
    zlib=$root.new/usr/${pe#*:}/lib/zlib1.dll
    [ -f "$zlib" ] || zlib=/usr/${pe#*:}/lib/zlib1.dll
    if [ -d "$wine_dir" ] && [ -f "$zlib" ]; then
      cp "$zlib" "$wine_dir/zlib1.dll"
      # "Wine builtin DLL" at offset 0x40 marks a DLL as Wine's own.
      printf 'Wine builtin DLL\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' |
        dd of="$wine_dir/zlib1.dll" bs=1 seek=64 conv=notrunc status=none
    fi
  done
  ldconfig -r "$root.new" 2>/dev/null || true
  rm -rf "$root"
  mv "$root.new" "$root"
  echo "$root_version" >"$root/.pelltrim-root"
fi

root_ready || { say "the 32-bit Wine root is incomplete"; exit 1; }
loader_ready || make_loader
print_env
