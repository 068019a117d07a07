#!/usr/bin/env bash
# Installs what building and testing markers needs on Debian 12, skipping what
# is already there. With --fuzz, also what the fuzz targets need (clang and
# its libFuzzer and sanitizer runtimes; see fuzz/run.sh). With --windows,
# what cross-building markers.dll and testing it under Wine needs (mingw-w64,
# GoogleTest's sources, 64-bit Wine, Xvfb; ImageMagick for the screenshots).
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev)
options=()
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "--windows" ]; then
  packages=(cmake make g++-mingw-w64-x86-64 googletest wine wine64 fonts-wine xvfb xauth imagemagick)
  options=(--no-install-recommends) # 64-bit Wine is enough: no i386 architecture
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${options[@]}" "${missing[@]}"
fi
