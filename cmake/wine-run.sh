#!/usr/bin/env bash
# Runs a Windows program under wine64 for ctest (a 32-bit one through the
# 32-bit loader, when test.sh has put it in place).
# One prefix per build tree (WINEPREFIX may be set from outside); a display
# from Xvfb when none is set, so GUI tests run headless.
set -u
here=$(pwd)
: "${WINEPREFIX:=${PELLTRIM_WINEPREFIX:-$here/wineprefix}}"
# Walk up to the build tree's root so that every test of a tree shares one prefix.
if [ -z "${PELLTRIM_WINEPREFIX:-}" ]; then
  d=$here
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  [ -f "$d/CMakeCache.txt" ] && WINEPREFIX="$d/wineprefix"
fi
export WINEPREFIX
# The 32-bit start-up helper (scripts/wine32-stack.c), where test.sh has it.
[ -n "${PELLTRIM_WINE32_PRELOAD:-}" ] && export LD_PRELOAD=$PELLTRIM_WINE32_PRELOAD
export WINEDEBUG=${WINEDEBUG:--all}
# A crash must end the test program, not leave it waiting in the debugger.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}
# PELLTRIM_WINE_LOADER: another wine64 (test.sh's for the 32-bit tree).
loader=${PELLTRIM_WINE_LOADER:-/usr/lib/wine/wine64}
[ -x "$loader" ] || loader=$(command -v wine64 || echo wine64)
# Until this prefix's Wine server has ended.
wait_for_server() { /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # First use of this prefix: create it once, under a lock, so parallel tests do not race.
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i >/dev/null 2>&1
    wait_for_server
  ) 9>"$WINEPREFIX.lock"
fi
# The GUI test programs ask Wine for unmanaged windows (tests/gui/gui_main.cpp)
# and start themselves again when they had to set that. Set before their
# first start, it saves the second (tens of seconds for a 32-bit one under
# qemu); 64-bit reg.exe does it at once.
name=${1##*/}
case $name in
  gui_*.exe)
    mark=$WINEPREFIX/.pelltrim-unmanaged-$name
    if [ ! -f "$mark" ]; then
      "$loader" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\X11 Driver" /v Managed /d N /f \
        >/dev/null 2>&1 && : >"$mark"
      # That start had no display: its server and desktop must be gone
      # before the program's own start brings them up on the display.
      wait_for_server
    fi
    ;;
esac
if [ -z "${DISPLAY:-}" ]; then
  # Display numbers from PELLTRIM_XVFB_SERVERNUM up: trees that run at once
  # each count from their own.
  exec xvfb-run -a -n "${PELLTRIM_XVFB_SERVERNUM:-99}" -s "-screen 0 1280x1024x24" "$loader" "$@"
fi
exec "$loader" "$@"
