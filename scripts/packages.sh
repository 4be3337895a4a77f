# Sourced by run.sh and test.sh: installs the Debian packages a command needs,
# or prints the line to run when we are not root.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    return $?
  fi
  echo "Missing Debian packages. Run this, then run the command again:"
  echo "  sudo apt-get install -y ${missing[*]}"
  return 1
}

# Build tools for every tree; the Windows trees run under wine64 in Xvfb, the
# 32-bit ones through qemu-i386 (scripts/wine32-setup.sh adds Debian's 32-bit
# Wine in a private root, outside the package system).
BUILD_PACKAGES=(cmake make python3 g++ g++-multilib googletest libgtest-dev libbenchmark-dev clang
  libclang-rt-14-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  zlib1g-dev lib32z1-dev libz-mingw-w64-dev)
RUN_PACKAGES=(wine64 xvfb xauth fonts-wine fonts-ipafont-gothic)
TEST_PACKAGES=(xdotool imagemagick x11-apps locales python3 qemu-user libz-mingw-w64 fuse3 libfuse3-dev pkg-config
  python3-pil pngcheck graphicsmagick)
