#!/usr/bin/env bash
# Installs what building and testing markers needs on Debian 12, skipping what
# is already there: the compiler and test libraries, Qt 6 Widgets for the
# window (libmarkers_qt.so, mkrview), a Japanese font for
# ZUL_JAPANESE_MARKER_DISPLAY, Xvfb for a virtual display, and what mkrtool's
# tests need. With --fuzz, also what the fuzz targets need (clang and its
# libFuzzer and sanitizer runtimes; see fuzz/run.sh). With --windows, only
# what cross-building markers.dll and testing it under Wine needs (mingw-w64,
# GoogleTest's sources, 64-bit Wine and its fonts, Xvfb; ImageMagick for the
# screenshots).
#
# Also installs the SARIF Multitool (npm package @microsoft/sarif-multitool)
# into build-tools/sarif, where mkrtool's SARIF validation test looks for it
# and for the SARIF 2.1.0 schema that its platform package ships.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev python3-jsonschema qt6-base-dev fonts-noto-cjk xvfb xauth)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
options=()
if [ "${1:-}" = "--windows" ]; then
  packages=(cmake make g++-mingw-w64-x86-64 googletest wine wine64 fonts-wine xvfb xauth imagemagick)
  options=(--no-install-recommends) # 64-bit Wine is enough: no i386 architecture
fi
# Node.js and npm for the SARIF Multitool, unless some npm is there already.
[ "${1:-}" = "--windows" ] || command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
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
[ "${1:-}" = "--windows" ] && exit 0

sarif_version=5.7.0
sarif_dir=build-tools/sarif
multitool="$sarif_dir/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
if ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: npm not found: the SARIF Multitool is not installed and mkrtool's SARIF validation test will be skipped"
elif [ -f "$multitool" ] && grep -q "\"version\": *\"$sarif_version\"" \
    "$sarif_dir/node_modules/@microsoft/sarif-multitool/package.json" 2>/dev/null; then
  : # installed
else
  mkdir -p "$sarif_dir"
  npm install --prefix "$sarif_dir" --no-audit --no-fund --no-save --loglevel=error \
    "@microsoft/sarif-multitool@$sarif_version"
  # Its postinstall step only makes the program executable; newer npm skips it.
  chmod u+x "$multitool"
fi
