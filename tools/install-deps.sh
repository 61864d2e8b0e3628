#!/usr/bin/env bash
# Installs the Debian packages that a build needs, when they are missing.
#   tools/install-deps.sh run     build and play
#   tools/install-deps.sh test    also the tests (Xvfb, xdotool, ImageMagick, sox,
#                                 a non-Japanese font for the font test)
#   tools/install-deps.sh bench   also the benchmarks (Google Benchmark, Xvfb,
#                                 xdotool, ImageMagick)
#   tools/install-deps.sh data    what tools/gen_sounds.py needs (numpy, lame)
# As root it runs apt-get itself, otherwise through sudo; with neither, it
# names the missing packages and the command that installs them, and fails.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
          libmpg123-dev libfontconfig-dev libx11-dev fonts-ipafont-gothic)
case "${1:-run}" in
  run) ;;
  test) packages+=(libgtest-dev python3 xvfb xdotool imagemagick x11-utils sox file lame
                   fontconfig fonts-dejavu-core) ;;
  bench) packages+=(libbenchmark-dev python3 xvfb xdotool imagemagick) ;;
  data) packages=(python3 python3-numpy lame) ;;
  *) echo "usage: $0 run|test|bench|data" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "$0: these Debian packages are missing: ${missing[*]}" >&2
    echo "There is no sudo here; install them as root with:" >&2
    echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
